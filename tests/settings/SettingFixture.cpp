/*
 * Gives each settings test a box store in a temporary folder with a time logger over it, and
 * helpers that write log entries, run the event loop and drive widgets. Log computations run on
 * workers, so teardown waits for them before it drops the logger and then the store. The
 * TeamDataCore singleton is reset before and after, which keeps one test's teams out of the next.
 */
#include "SettingFixture.h"

#include "core/models/MemoryTimeLogBox.h"
#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogWorker.h"
#include "platform/Platform.h"
#include "gui/widgets/LongPressFilter.h"

#include <QDir>
#include <QSemaphore>
#include <QTest>

void SettingFixture::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    store = std::make_unique<boxstore::BoxStore>();
    store->init(dir.path().toStdString());
    logger = std::make_unique<TimeLogger>(*store);
    TeamDataCore::resetInstance();
}

void SettingFixture::TearDown()
{
    waitForWorkers();
    logger.reset();
    store.reset();
    TeamDataCore::resetInstance();
}

Team SettingFixture::team(const char* hash, const char* name)
{
    return Team { QString::fromUtf8(name), QString::fromLatin1(hash), QStringLiteral("owner") };
}

QDateTime SettingFixture::at(const char* text)
{
    const QString value = QString::fromLatin1(text);
    QDateTime moment = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Text without seconds, such as "2024-03-05 09:00", fails the first format and is read by this
    // one.
    if (!moment.isValid())
        moment = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm"));
    return moment;
}

void SettingFixture::write(const Team& t, const Log& entries)
{
    for (const auto& [status, moment] : entries)
        logger->addLogTeam(t, static_cast<benchly::StatusCode>(status), at(moment));
}

bool SettingFixture::waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

void SettingFixture::waitForWorkers()
{
    waitUntil([] { return TimeLogWorker::running() == 0; });
    QCoreApplication::processEvents();
}

void SettingFixture::closeWhileComputing(const std::function<std::unique_ptr<QWidget>()>& open)
{
    // Starts at zero, so the worker blocks before computing until the release below, by which time
    // the page is gone.
    QSemaphore gate;
    TimeLogWorker::setBeforeCompute([&gate] { gate.acquire(); });
    std::unique_ptr<QWidget> page = open();
    EXPECT_TRUE(waitUntil([] { return TimeLogWorker::running() > 0; }));
    page.reset();
    gate.release();
    waitForWorkers();
    TimeLogWorker::setBeforeCompute({});
    EXPECT_EQ(TimeLogWorker::running(), 0);
}

void SettingFixture::pressLong(QWidget* widget)
{
    QTest::mousePress(widget, Qt::LeftButton);
    // Moves the manual clock 100 ms past the threshold, without a real wait.
    clock.advanceMs(LongPressFilter::longPressMs + 100);
    QTest::mouseRelease(widget, Qt::LeftButton);
    QCoreApplication::processEvents();
}

QStringList SettingFixture::boxFiles() const
{
    return QDir(dir.path()).entryList({ QStringLiteral("*.bbox") }, QDir::Files, QDir::Name);
}
