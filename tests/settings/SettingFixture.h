#pragma once

#include "support/FakePlatform.h"
#include "support/TempSettings.h"

#include "support/ManualClock.h"
#include "core/records/Team.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A settings file, a box store in a folder of its own with a time logger over it, the fake
// platform and a manual clock at 2024-03-08 18:00 local.
class SettingFixture : public ::testing::Test {
protected:
    using Log = std::vector<std::pair<int, const char*>>;

    void SetUp() override;
    void TearDown() override;

    static Team team(const char* hash, const char* name = "Team");
    // A local moment from "yyyy-MM-dd HH:mm[:ss]".
    static QDateTime at(const char* text);
    void write(const Team& t, const Log& entries);
    // Runs the event loop until `done` holds (at most 10 s); answers whether it does.
    static bool waitUntil(const std::function<bool()>& done);
    // Runs the event loop until no log computation is running any more.
    static void waitForWorkers();
    // Opens a page, closes it while its first computation is held on the worker, then lets the
    // computation end: nothing may touch the closed page.
    static void closeWhileComputing(const std::function<std::unique_ptr<QWidget>()>& open);
    // Presses the widget with the left button and releases it after longer than a long press,
    // by the manual clock.
    void pressLong(QWidget* widget);
    // The names of the box files in the store's folder.
    QStringList boxFiles() const;

    TempSettings settings;
    FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<boxstore::BoxStore> store;
    std::unique_ptr<TimeLogger> logger;
    ManualClock clock { QDateTime(QDate(2024, 3, 8), QTime(18, 0)) };
};
