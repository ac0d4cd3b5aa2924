#pragma once

#include "gui/widgets/PopupDialog.h"

#include <QString>

// A popup that shows one short text and closes when the user clicks outside it.
class AlertNotifyDialog : public PopupDialog {
    Q_OBJECT
public:
    AlertNotifyDialog(const QString& text, QWidget* anchor);

    QString text() const { return m_text; }

private:
    QString m_text;
};
