#pragma once

#include <QWidget>

class QStackedWidget;
class QTabBar;
class TimeLogger;

// The settings screen: a title bar 70 high with the title "Settings" and the tabs "General",
// "Team", "Stat" and "Logs", over the four pages. Pages change only by choosing a tab; the frame
// always opens on "General". Every page's "Back" closes the frame.
class SettingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 70;

    explicit SettingPage(QWidget* parent = nullptr);
    explicit SettingPage(TimeLogger& logger, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return m_tabs; }
    QStackedWidget* pages() const { return m_pages; }

private:
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
};
