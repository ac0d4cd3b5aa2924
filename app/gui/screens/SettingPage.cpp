/*
 * Builds the settings window content: a title bar with four tabs above a stack of four pages. A
 * tab's index is passed straight to the stack, so the tab names and the pages must be added in the
 * same order. All pages are created together with this widget, not when their tab is first opened,
 * so the log page queues its first load even while "General" is showing.
 */
#include "gui/screens/SettingPage.h"

#include "core/models/TimeLogger.h"
#include "gui/screens/SettingGeneralPage.h"
#include "gui/screens/SettingLogPage.h"
#include "gui/screens/SettingStatPage.h"
#include "gui/screens/SettingTeamTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

SettingPage::SettingPage(QWidget* parent)
    : SettingPage(TimeLogger::instance(), parent)
{ }

SettingPage::SettingPage(TimeLogger& logger, QWidget* parent)
    : QWidget(parent)
    , m_tabs(new QTabBar(this))
    , m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("SettingPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("settingTitleBar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    titleBar->setAutoFillBackground(true);
    // The selector names this one widget, so the background is not applied to the title and tabs
    // inside it.
    titleBar->setStyleSheet(QStringLiteral("#settingTitleBar { background-color: #212121; }"));
    auto* titleLayout = new QVBoxLayout(titleBar);
    titleLayout->setContentsMargins(16, 6, 16, 0);
    titleLayout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Settings"), titleBar);
    title->setObjectName(QStringLiteral("settingTitle"));
    QFont font = title->font();
    font.setPointSize(15);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    titleLayout->addWidget(title);

    m_tabs->setObjectName(QStringLiteral("settingTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Settings pages"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // Unselected tabs have a transparent border of the same 2 pixels, so the text does not shift
    // when a tab is selected. Their alpha of 179 out of 255 is about 70% white.
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: rgba(255, 255, 255, 179); padding: 6px 16px; border-bottom: 2px solid transparent; }"
        "QTabBar::tab:selected { color: white; border-bottom: 2px solid white; }"));
    for (const char* name : { "General", "Team", "Stat", "Logs" })
        m_tabs->addTab(QLatin1String(name));
    titleLayout->addWidget(m_tabs);
    layout->addWidget(titleBar);

    m_pages->setObjectName(QStringLiteral("settingPages"));
    m_pages->addWidget(new SettingGeneralPage(logger, m_pages));
    // Created without a parent argument; addWidget makes the stack its parent.
    m_pages->addWidget(SettingTeamTab::create());
    m_pages->addWidget(new SettingStatPage(logger, m_pages));
    m_pages->addWidget(new SettingLogPage(logger, m_pages));
    // The stretch gives the pages all the height left below the fixed title bar.
    layout->addWidget(m_pages, 1);

    m_tabs->setCurrentIndex(0);
    m_pages->setCurrentIndex(0);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}
