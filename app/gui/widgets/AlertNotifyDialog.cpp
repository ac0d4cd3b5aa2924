/*
 * Lays out one centred label inside the popup and keeps the text for text().
 */
#include "gui/widgets/AlertNotifyDialog.h"

#include "gui/theme/DarkTheme.h"

#include <QLabel>
#include <QVBoxLayout>

AlertNotifyDialog::AlertNotifyDialog(const QString& text, QWidget* anchor)
    : PopupDialog(anchor)
    , m_text(text)
{
    setObjectName(QStringLiteral("alertNotifyDialog"));
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("alertNotifyText"));
    // Without this the label would guess the format, and a text such as "<b>x</b>" would show as a
    // bold x.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font(QString::fromLatin1(DarkTheme::fontFamily));
    font.setPixelSize(14);
    label->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(label);
}
