#include "screens/SettingTeamTab.h"

#include "widgets/SettingBottomBar.h"

#include <QVBoxLayout>
#include <QWidget>

QWidget* SettingTeamTab::create()
{
    // An empty page with its bottom bar until the team page takes this tab.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("teamTabPlaceholder"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(new SettingBottomBar(page));
    return page;
}
