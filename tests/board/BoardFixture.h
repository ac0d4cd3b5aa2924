#pragma once

#include "support/TempSettings.h"
#include "support/TlsTestServer.h"

#include "support/ManualClock.h"
#include "gui/models/BoardTimers.h"
#include "core/records/TeamComplex.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A team row's world: its own settings, the program's box store in a temporary folder, a
// fresh team collection, a manual clock at 2026-12-15 09:00 local, a real HTTPS server that
// answers every request 200 "{}" (a synchronisation: syncAnswer) and records it, and the
// board's timers.
class BoardTest : public ::testing::Test {
protected:
    static constexpr const char* myHash = "MyOwnHashId0123456789abcdefghi";

    void SetUp() override;
    void TearDown() override;

    // A team of its own for each call (the box store lives as long as the program), owned by
    // `owner`, registered in the team collection with the user first and then `coworkers`.
    std::shared_ptr<TeamComplex> makeTeam(std::vector<User> coworkers = {},
                                          const QString& owner = QString::fromLatin1(myHash),
                                          const QString& name = QStringLiteral("Crew"));
    static User me(int status = 0);
    static User coworker(const QString& name, int status = 0);

    // The team's log as status codes, in log order.
    static std::vector<int> logged(const Team& team);
    // Appends [status, local moment "yyyy-MM-dd HH:mm"] to the team's log.
    static void log(const Team& team, int status, const char* moment);
    static QDateTime at(const char* moment);

    // Shows exactly these teams on the board's timers and waits until their timers are rebuilt
    // from the log.
    void show(const std::vector<std::shared_ptr<TeamComplex>>& records);
    bool waitForRestore(const std::shared_ptr<TeamComplex>& record) const;
    const WorkTimer& timerOf(const std::shared_ptr<TeamComplex>& record) const;

    // Waits (up to 5 s) until the server has received `count` requests; the status codes of
    // all status posts so far, in arrival order.
    std::vector<int> sentStatuses(std::size_t count);
    std::vector<TlsTestServer::Request> requests() const { return server.requests(); }
    // Lets pending events run for `ms` and answers how many requests the server has seen.
    std::size_t requestCountAfter(int ms);

    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<ManualClock> clock;
    TlsTestServer server;
    std::string syncAnswer = "[]";
    std::unique_ptr<BoardTimers> timers;
};
