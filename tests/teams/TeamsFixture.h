#pragma once

#include "support/FakePlatform.h"
#include "support/TempSettings.h"
#include "support/TlsTestServer.h"

#include "core/records/Team.h"
#include "gui/widgets/Navigator.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class SettingTeamPage;

// One board against the real server: its own settings file, a user created on the server,
// the fake platform, and a navigator with the routes of the team pages over a base page.
class TeamsFixture : public ::testing::Test {
protected:
    // The avatar service stand-in: 200 for the digest of knownEmail, 404 for any other.
    static constexpr const char* knownEmail = "Ann.Lee@Example.com";

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A new identity acting as the user, created on the server with `name`.
    static QString newUser(const QString& name);
    // A team created on the server by the current identity and added to the collection.
    static Team createTeamOnServer(const QString& name);
    // A team that some other user owns, known only locally (the server is not asked).
    static Team foreignTeam(const QString& name, const QString& teamHash);

    // Opens the team tab on top of the base page and returns it.
    SettingTeamPage* openTeamPage();
    // Pushes the page of `route` on top, as the team tab does.
    QWidget* openRoute(const QString& route);

    // Replaces the field's text as a user's typing does (textEdited).
    static void type(QLineEdit* field, const QString& text);
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 8000);
    // With BENCHLY_SCREENSHOT_DIR set: saves the window as <dir>/<name>.png (themed as the
    // application is), for looking at the pages.
    // `settle` lets pending redraws (and requests) run first.
    void snapshot(const QString& name, bool settle = true);

    template <typename T> T* find(QWidget* in, const QString& name)
    {
        T* found = in->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    static std::unique_ptr<TlsTestServer> s_avatarService;
    static std::unique_ptr<QTemporaryDir> s_avatarCache;
    std::unique_ptr<FakePlatform> platform;
    std::unique_ptr<TempSettings> settings;
    std::unique_ptr<Navigator> navigator;
    QString me;
};
