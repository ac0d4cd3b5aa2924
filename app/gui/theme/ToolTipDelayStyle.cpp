/*
 * Answers the style hint for the tooltip wake-up delay itself and passes the other hints on to the
 * wrapped style.
 */
#include "gui/theme/ToolTipDelayStyle.h"

ToolTipDelayStyle::ToolTipDelayStyle(QStyle* base)
    : QProxyStyle(base)
{ }

int ToolTipDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return wakeUpDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
