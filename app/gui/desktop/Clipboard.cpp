/*
 * Forwards plain text to and from Qt's clipboard, looked up anew on each call.
 */
#include "gui/desktop/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void Clipboard::setText(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString Clipboard::text()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard, callers get a null QString.
    return clipboard ? clipboard->text() : QString();
}
