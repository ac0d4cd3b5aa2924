#pragma once

#include <QWidget>

// The 70-high title bar of a page pushed over the settings: a title, no back arrow.
class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 70;

    explicit PageTitleBar(const QString& title, QWidget* parent = nullptr);
};
