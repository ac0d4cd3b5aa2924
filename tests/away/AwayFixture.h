#pragma once

#include "support/FakeLoginManager.h"
#include "support/FakeScreenSaver.h"
#include "support/ManualClock.h"
#include "support/TempSettings.h"

#include "gui/models/AwayWatch.h"
#include "gui/models/BoardTimers.h"
#include "core/records/TeamComplex.h"
#include "platform/qt/DBusAwayMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The board away from its user, for real: a user of its own with teams on the real
// benchly-server, the program's box store in a temporary folder, a manual clock at 2026-12-15
// 09:00 local, fresh settings and team collection, the board's timers, and the away watch over
// the D-Bus monitor. The monitor's system and session bus are both the private bus, on which the
// fake login manager and screen saver run.
class AwayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A team created on the server by the user and put into the collection.
    std::shared_ptr<TeamComplex> newTeam(const QString& name);
    // Shows exactly these teams and waits until their timers are rebuilt from the log.
    void show(const std::vector<std::shared_ptr<TeamComplex>>& records);
    const WorkTimer& timerOf(const std::shared_ptr<TeamComplex>& record) const;
    WorkTimer::State stateOf(const std::shared_ptr<TeamComplex>& record) const { return timerOf(record).state(); }
    // Presses the row's timer button.
    void press(const std::shared_ptr<TeamComplex>& record);
    // Presses with "isSyncTimerButton" off, so that no other row follows.
    void pressAlone(const std::shared_ptr<TeamComplex>& record);

    // The team's log as "status HH:mm:ss" lines, in log order.
    static QStringList logged(const std::shared_ptr<TeamComplex>& record);
    // What `benchly-cli log raw` prints for the team from the box files.
    QString cliRawLog(const std::shared_ptr<TeamComplex>& record) const;
    // Waits (up to 5 s) until the server reports `status` for the user in the team; answers the
    // last status it reported.
    int serverStatus(const std::shared_ptr<TeamComplex>& record, int expected);
    // The status posts of the team that the server has logged so far.
    static int statusPostsLogged(const std::shared_ptr<TeamComplex>& record);

    static QDateTime at(const char* hhmm);
    void setNow(const char* hhmm) { clock->setNow(at(hhmm)); }

    QString myHash;
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakeLoginManager> login;
    std::unique_ptr<FakeScreenSaver> screenSaver;
    std::unique_ptr<DBusAwayMonitor> monitor;
    std::unique_ptr<BoardTimers> timers;
    std::unique_ptr<AwayWatch> watch;

private:
    std::vector<Team> m_created;
};
