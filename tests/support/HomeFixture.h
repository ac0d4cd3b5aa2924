#pragma once

#include "support/FakePlatform.h"
#include "support/TempSettings.h"

#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "core/desktop/ProcessExit.h"
#include "support/ManualClock.h"
#include "core/models/GlobalVar.h"
#include "core/models/Notify.h"
#include "core/models/TeamDataCore.h"
#include "gui/screens/HomeController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// A board's controller on fake platform services, fresh settings, a fresh team collection and
// a home folder of its own (the box files go to its Documents folder). The controller's end of
// the process only records the exit code.
class HomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        TeamDataCore::resetInstance();
        Notify::resetInstance();
        GlobalVar::instance().isHomeScreen = true;
        GlobalVar::instance().currentVersion.clear();
        GlobalVar::instance().lastVersion.clear();
        // No test reaches a real server by accident; the tests against benchly-server point the
        // client at it themselves.
        Api::setServerHost(unreachableServer());
        controller = std::make_unique<HomeController>();
        ProcessExit::setHook([this](int code) { exitCodes.push_back(code); });
    }
    void TearDown() override
    {
        controller.reset();
        ProcessExit::setHook({});
        TeamDataCore::resetInstance();
        Notify::resetInstance();
        qputenv("HOME", m_previousHome);
    }

    // A loopback port nobody listens on.
    static QString unreachableServer() { return QStringLiteral("127.0.0.1:9"); }

    // Puts a team with the given name and members into the collection and shows it.
    std::shared_ptr<TeamComplex> showTeam(const QString& name, const QString& teamHash, QList<User> users = {})
    {
        Team team;
        team.name = name;
        team.teamHash = teamHash;
        TeamDataCore& core = TeamDataCore::instance();
        core.addTeam(team);
        auto record = core.teams->value(teamHash);
        record->userCollection = std::move(users);
        controller->shownTeams = core.teams;
        return record;
    }

    QTemporaryDir home;
    TempSettings settings;
    FakePlatform platform;
    std::unique_ptr<HomeController> controller;
    std::vector<int> exitCodes;

private:
    QByteArray m_previousHome;
};
