#include "gui/theme/PlainText.h"

QString PlainText::toolTip(const QString& text)
{
    // Marked as rich text on purpose, with the text escaped inside, so the tooltip never
    // interprets the text itself; white-space:pre keeps its spaces and line breaks.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
