// setting_preview TAB [scroll]: shows the settings screen on one tab (0 General, 1 Team, 2 Stat,
// 3 Logs) at 700 x 500 with a sample time log, for looking at it under Xvfb. Keeps running until it
// is ended; "scroll" scrolls the page to its end once it has loaded. Uses the XDG folders of its environment; give it
// throw-away ones.
#include "gui/theme/DarkTheme.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogger.h"
#include "gui/screens/SettingPage.h"

#include <boxstore/BoxStore.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QDir>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    DarkTheme::apply(application);
    const int tab = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 0;
    SettingsApp::init();
    SettingsApp::setIsAdministratorMode(true);
    SettingsApp::setIsTelegramNotify(true);

    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/preview-boxes");
    QDir().mkpath(folder);
    boxstore::BoxStore store;
    store.init(folder.toStdString());
    TimeLogger logger(store);
    const Team alpha { QStringLiteral("Design"), QStringLiteral("designTeamHash0001"), QString() };
    const Team beta { QString(), QStringLiteral("b7f3c9e1a2d4f6e8c0b1"), QString() };
    if (logger.logTeams.empty()) {
        const QDate today = QDate::currentDate();
        for (int back = 9; back >= 0; --back) {
            const QDate day = today.addDays(-back);
            if (day.dayOfWeek() == Qt::Sunday)
                continue;
            const int shift = (back * 7) % 50;
            logger.addLogTeam(alpha, benchly::StatusCode::Working, QDateTime(day, QTime(8, 30).addSecs(shift * 60)));
            logger.addLogTeam(alpha, benchly::StatusCode::Pause, QDateTime(day, QTime(12, 0).addSecs(shift * 30)));
            logger.addLogTeam(alpha, benchly::StatusCode::Working, QDateTime(day, QTime(13, 0)));
            logger.addLogTeam(alpha, benchly::StatusCode::Off, QDateTime(day, QTime(16, 45).addSecs(shift * 90)));
        }
        logger.addLogTeam(beta, benchly::StatusCode::Working, QDateTime(today.addDays(-1), QTime(10, 0)));
        logger.addLogTeam(beta, benchly::StatusCode::Pause, QDateTime(today.addDays(-1), QTime(11, 15)));
    }

    SettingPage page(logger);
    page.setWindowTitle(QStringLiteral("Benchly"));
    page.resize(700, 500);
    page.tabBar()->setCurrentIndex(tab);
    page.show();
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("scroll")) {
        QTimer::singleShot(2000, &page, [&page] {
            for (QScrollArea* area : page.findChildren<QScrollArea*>()) {
                if (area->isVisible())
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            }
        });
    }
    return application.exec();
}
