#pragma once

#include "platform/IAlertBox.h"

// The alert box as a QMessageBox: information icon, one OK button, shown without blocking
// and kept above the board's always-on-top window. The title and text are plain text.
class QtAlertBox final : public IAlertBox {
public:
    void show(const QString& title, const QString& text, std::function<void()> closed) override;
};
