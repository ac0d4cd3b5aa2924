// The log page: view modes, the dialogs, clear, delete and export, and the same text as
// `benchly-cli log` prints.
#include "SettingFixture.h"

#include "core/records/SettingsApp.h"
#include "core/models/TimeLogWorker.h"
#include "core/async/Unwaited.h"
#include "gui/screens/SettingLogPage.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/FileSaveDialog.h"
#include "gui/widgets/TeamTabBar.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drives the log page through its own widgets and compares the text it shows with what the
// command-line program prints from the same records. SetUp writes entries for two teams, then each
// test opens a page and acts on it, mostly through the helpers. Loading and exporting finish
// later, in the event loop, so the helpers attach a signal spy before the action and wait for the
// page's signal. Dialog answers are set before the click that would ask for them.
class SettingLogPageTest : public SettingFixture {
protected:
    void SetUp() override
    {
        SettingFixture::SetUp();
        // In these pairs 1 begins work, 2 begins a pause and 3 ends the day, so 5 March holds 3:00
        // and 4:30 of work around a pause of 1:00.
        write(alpha,
              { { 1, "2024-03-05 09:00" },
                { 2, "2024-03-05 12:00" },
                { 1, "2024-03-05 13:00" },
                { 3, "2024-03-05 17:30" },
                { 1, "2024-03-07 08:15" },
                { 2, "2024-03-07 16:45:30" } });
        write(beta, { { 1, "2024-03-06 10:00" }, { 3, "2024-03-06 11:00" } });
    }

    std::unique_ptr<SettingLogPage> open()
    {
        auto page = std::make_unique<SettingLogPage>(*logger);
        // The spy can be attached only once the page exists, so this relies on the constructor's
        // load reporting back later, from the event loop that wait() runs for up to ten seconds.
        QSignalSpy loaded(page.get(), &SettingLogPage::loaded);
        // EXPECT is used because ASSERT needs a function returning void; after a timeout the page
        // is still returned and the test goes on.
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        return page;
    }

    void chooseMode(SettingLogPage& page, const QString& item)
    {
        auto* box = page.findChild<QComboBox*>(QStringLiteral("viewModeBox"));
        QSignalSpy loaded(&page, &SettingLogPage::loaded);
        box->setCurrentIndex(box->findText(item));
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by
        // the user, so it is emitted by hand.
        emit box->activated(box->currentIndex());
        // A failed ASSERT leaves just this helper; the calling test continues.
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    }

    QString cli(const QStringList& arguments)
    {
        QProcess process;
        // --dir points the program at the fixture's folder, so both sides read the same records.
        process.start(QStringLiteral(BENCHLY_CLI_PATH),
                      arguments + QStringList { QStringLiteral("--dir"), dir.path() });
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Returns the text of the written file, or an empty string if it cannot be opened. An empty
    // path acts as a cancelled dialog; exportFinished is expected then too, and also after a
    // failed write.
    QString exportTo(SettingLogPage& page, const QString& path)
    {
        QSignalSpy finished(&page, &SettingLogPage::exportFinished);
        FileSaveDialog::setNextAnswer(path);
        page.findChild<QPushButton*>(QStringLiteral("exportLogButton"))->click();
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const Team alpha = team("alphaHash", "Alpha");
    // Without a name the tab falls back to the first ten characters of the hash and three dots, so
    // betaHashIsLong becomes "betaHashIs...".
    const Team beta = team("betaHashIsLong", "");
};

TEST_F(SettingLogPageTest, ShowsWhatTheCommandLinePrintsForEveryViewMode)
{
    auto page = open();
    EXPECT_EQ(page->viewMode(), 3) << "no stored mode shows MD_v2";
    EXPECT_EQ(page->selectedTeam()->teamHash, alpha.teamHash);
    // The page is given no dates, so its Markdown views have to equal the program's output for
    // this explicit period, which encloses all of alpha's entries.
    const QStringList period { QStringLiteral("--team"),     alpha.teamHash,         QStringLiteral("--from"),
                               QStringLiteral("2023-01-01"), QStringLiteral("--to"), QStringLiteral("2024-03-08") };
    EXPECT_EQ(page->shownText(), cli(QStringList { QStringLiteral("log"), QStringLiteral("md2") } + period));
    // Two empty texts would compare equal as well, so one known heading is checked on its own.
    EXPECT_TRUE(page->shownText().contains(QStringLiteral("# Date Mar 5, 2024, Tuesday")));

    chooseMode(*page, QStringLiteral("MD_v1"));
    EXPECT_EQ(SettingsApp::getLogViewMode(), 2);
    EXPECT_EQ(page->shownText(), cli(QStringList { QStringLiteral("log"), QStringLiteral("md1") } + period));

    chooseMode(*page, QStringLiteral("Raw"));
    EXPECT_EQ(SettingsApp::getLogViewMode(), 1);
    // The raw log is compared without --from and --to, as it is not limited to a period.
    EXPECT_EQ(page->shownText(),
              cli({ QStringLiteral("log"), QStringLiteral("raw"), QStringLiteral("--team"), alpha.teamHash }));

    // Reopening shows the stored mode.
    auto again = open();
    EXPECT_EQ(again->viewMode(), 1);
    // The two spaces before the newline are a Markdown line break and part of the expected text.
    EXPECT_TRUE(again->shownText().startsWith(QStringLiteral("start 2024-03-05 09:00:00.000  \n")));
}

TEST_F(SettingLogPageTest, TeamTabsShowDisplayNamesAndSwitchTheLog)
{
    auto page = open();
    auto* tabs = page->findChild<TeamTabBar*>(QStringLiteral("teamTabs"));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("betaHashIs..."));
    // Attached after open(), so the first load is not counted as the one for the new tab.
    QSignalSpy loaded(page.get(), &SettingLogPage::loaded);
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_EQ(page->selectedTeam()->teamHash, beta.teamHash);
    EXPECT_TRUE(page->shownText().contains(QStringLiteral("Mar 6, 2024")));
}

TEST_F(SettingLogPageTest, ClearAsksWithTheTeamInTheTitleAndBlanksTheView)
{
    auto page = open();
    // The refusal comes first because the second half needs the records to be still there.
    ConfirmDialog::setNextAnswer(false);
    page->findChild<QPushButton*>(QStringLiteral("clearLogButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(ConfirmDialog::lastTitle(), QStringLiteral("Clear log Alpha \"alphaHash\" ?"));
    EXPECT_FALSE(page->shownText().isEmpty());

    ConfirmDialog::setNextAnswer(true);
    page->findChild<QPushButton*>(QStringLiteral("clearLogButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->shownText().isEmpty());
    EXPECT_EQ(logger->logTeams.size(), 2u) << "the team keeps its tab";
    // Choosing a mode loads from the records again, which shows that they are gone and not merely
    // the text. A load without records gives kNoStats, while clearing leaves the view blank.
    chooseMode(*page, QStringLiteral("Raw"));
    EXPECT_EQ(page->shownText(), SettingLogPage::kNoStats);
}

TEST_F(SettingLogPageTest, DeleteRemovesTheBoxAndReloadsToNoStats)
{
    auto page = open();
    ConfirmDialog::setNextAnswer(true);
    QSignalSpy loaded(page.get(), &SettingLogPage::loaded);
    page->findChild<QPushButton*>(QStringLiteral("deleteLogButton"))->click();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_EQ(ConfirmDialog::lastTitle(), QStringLiteral("Delete log Alpha \"alphaHash\" ?"));
    EXPECT_EQ(page->shownText(), SettingLogPage::kNoStats);
    EXPECT_EQ(page->selectedTeam()->teamHash, alpha.teamHash);
    EXPECT_NE(logger->logTeam(alpha.teamHash), nullptr) << "reloading registers the team anew";
}

TEST_F(SettingLogPageTest, ExportWritesTheShownTextWithoutBlankLineMarkers)
{
    auto page = open();
    const QString md = exportTo(*page, dir.filePath(QStringLiteral("md2.md")));
    EXPECT_EQ(FileSaveDialog::lastTitle(), QStringLiteral("Save Log File"));
    EXPECT_EQ(FileSaveDialog::lastProposedName(), QStringLiteral("benchly_log.md"));
    EXPECT_FALSE(md.contains(QStringLiteral("&nbsp;")));
    // remove() edits in place, so it works on a copy of the shown text.
    EXPECT_EQ(md, QString(page->shownText()).remove(QStringLiteral("&nbsp;")));
    EXPECT_FALSE(page->isExporting());
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("exportLogButton"))->text(), QStringLiteral("Export log"));

    chooseMode(*page, QStringLiteral("Raw"));
    EXPECT_EQ(exportTo(*page, dir.filePath(QStringLiteral("raw.md"))), page->shownText());

    // A cancelled dialog writes nothing.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    exportTo(*page, QString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    EXPECT_FALSE(page->isExporting());
}

TEST_F(SettingLogPageTest, ExportWaitsUntilALoadHasShownItsText)
{
    auto page = open();
    auto* exportButton = page->findChild<QPushButton*>(QStringLiteral("exportLogButton"));
    const QString path = dir.filePath(QStringLiteral("during-load.md"));
    QSemaphore gate;
    // The semaphore starts with no permits, so the worker stops in acquire() before computing. The
    // hook is installed after open(), whose own load must run through.
    TimeLogWorker::setBeforeCompute([&gate] { gate.acquire(); });
    // Also runs when an ASSERT returns early. The order matters: free the worker, wait for it,
    // then drop the hook, which refers to the local gate. Being declared after the gate, the guard
    // runs before the gate is destroyed.
    const auto release = qScopeGuard([&gate] {
        gate.release(100);
        waitForWorkers();
        TimeLogWorker::setBeforeCompute({});
    });
    QSignalSpy loaded(page.get(), &SettingLogPage::loaded);
    page->findChild<TeamTabBar*>(QStringLiteral("teamTabs"))->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([] { return TimeLogWorker::running() > 0; }));

    // While the worker holds the new text back, there is nothing to export.
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(exportButton->isEnabled());
    FileSaveDialog::setNextAnswer(path);
    // click() does nothing on a disabled button, so the handler is called directly to test the
    // page's own check. The answer set above means an export that got through would leave a file.
    startUnwaited(page->_clickExportLog());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isExporting());
    EXPECT_FALSE(QFile::exists(path));

    // One permit is enough for the one computation being held.
    gate.release();
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(exportButton->isEnabled());
    const QString written = exportTo(*page, path);
    EXPECT_TRUE(written.contains(QStringLiteral("Mar 6, 2024"))) << qPrintable(written);
    EXPECT_EQ(written, QString(page->shownText()).remove(QStringLiteral("&nbsp;")));
}

TEST_F(SettingLogPageTest, ALongPressOnExportDoesNothing)
{
    auto page = open();
    page->show();
    auto* exportButton = page->findChild<QPushButton*>(QStringLiteral("exportLogButton"));
    QSignalSpy clicked(exportButton, &QPushButton::clicked);
    pressLong(exportButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(page->isExporting());
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("fileSaveDialog")), nullptr);
}

TEST_F(SettingLogPageTest, FailedExportShowsItsReasonAndTheButtonComesBack)
{
    auto page = open();
    // The parent folders do not exist, so the file cannot be created.
    exportTo(*page, dir.filePath(QStringLiteral("no/such/folder/log.md")));
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(platform.alertBox.opened.size(), 1);
    EXPECT_TRUE(platform.alertBox.opened.front().text.startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(platform.alertBox.opened.front().text.contains(QStringLiteral("no/such/folder/log.md")))
        << qPrintable(platform.alertBox.opened.front().text);
    EXPECT_FALSE(page->isExporting());
    EXPECT_EQ(page->findChild<QPushButton*>(QStringLiteral("exportLogButton"))->text(), QStringLiteral("Export log"));
}

TEST_F(SettingLogPageTest, WithoutAnyTeamShowsNoStatsAndDisablesItsButtons)
{
    logger->deleteAll();
    auto page = open();
    // open() has already required the loaded signal, so a page without teams must report a
    // finished load too.
    EXPECT_EQ(page->shownText(), SettingLogPage::kNoStats);
    for (const char* name : { "clearLogButton", "deleteLogButton", "exportLogButton" })
        EXPECT_FALSE(page->findChild<QPushButton*>(QLatin1String(name))->isEnabled()) << name;
}

TEST_F(SettingLogPageTest, APageClosedWhileItsLogIsComputedIsLeftAlone)
{
    // Passes a factory instead of a page, so the page is created inside the fixture's helper.
    closeWhileComputing([this] { return std::make_unique<SettingLogPage>(*logger); });
}

} // namespace
