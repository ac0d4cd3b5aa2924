#pragma once

#include <QProxyStyle>

// The application's style with one change: every tooltip appears after 500 ms.
class ToolTipDelayStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int wakeUpDelayMs = 500;

    // Takes ownership of `base`.
    explicit ToolTipDelayStyle(QStyle* base);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
