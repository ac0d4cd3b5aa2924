/*
 * Surrounds each team test with a running client: fake platform, temporary settings, a user
 * registered on the server and a navigator showing the base page. A local TLS server for avatars
 * and its cache folder are set up once per suite and shared by its tests. Helpers create users and
 * teams, open pages and type into them; they work on the current settings and navigator, so they
 * need SetUp() to have run. Pages are opened without waiting for their result, and tests then use
 * waitFor() to let requests progress.
 */
#include "TeamsFixture.h"

#include "support/TestCertificate.h"

#include "core/Api/Api.h"
#include "core/avatar/AvatarAddress.h"
#include "core/avatar/AvatarOrigin.h"
#include "gui/models/AvatarImages.h"
#include "core/async/BlockingWait.h"
#include "core/Helpers/HashHelper.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "core/async/Unwaited.h"
#include "gui/screens/CreateTeamPage.h"
#include "gui/screens/JoinTeamPage.h"
#include "gui/screens/SettingTeamPage.h"
#include "gui/screens/UserChangePage.h"

#include "gui/theme/DarkTheme.h"

#include <QApplication>
#include <QDir>
#include <QTest>

// Static because the suite-level set-up and tear-down are static; each deriving suite fills and
// empties them anew.
std::unique_ptr<TlsTestServer> TeamsFixture::s_avatarService;
std::unique_ptr<QTemporaryDir> TeamsFixture::s_avatarCache;

void TeamsFixture::SetUpTestSuite()
{
    s_avatarService = std::make_unique<TlsTestServer>();
    // Worked out once and captured by value, as the handler runs long after this function has
    // returned.
    const std::string known = AvatarAddress::emailDigest(QString::fromLatin1(knownEmail)).toStdString();
    s_avatarService->http().Get(R"(/avatar/(.*))",
                                [known](const httplib::Request& request, httplib::Response& response) {
                                    // matches[1] is the part of the path after /avatar/: the known
                                    // digest gets 200, anything else 404.
                                    const bool found = request.matches[1] == known;
                                    response.status = found ? 200 : 404;
                                    response.set_content(found ? "picture" : "not found", "text/plain");
                                });
    s_avatarService->start();
    s_avatarCache = std::make_unique<QTemporaryDir>();
    AvatarImages::instance().setCacheDirectory(s_avatarCache->path());
    // Comes after start(), so the port is that of the running server.
    AvatarOrigin::set(QStringLiteral("127.0.0.1"), s_avatarService->port());
    Api::addTrustedCertificates(TestCertificate::shared().qtCertificates());
}

void TeamsFixture::TearDownTestSuite()
{
    // Goes first, since it was pointed at the cache folder, which is deleted along with its
    // QTemporaryDir.
    AvatarImages::resetInstance();
    s_avatarService.reset();
    s_avatarCache.reset();
}

void TeamsFixture::SetUp()
{
    platform = std::make_unique<FakePlatform>();
    settings = std::make_unique<TempSettings>();
    ASSERT_TRUE(SettingsApp::initAt(settings->filePath()));
    // Renewed only after initAt(), so that this test's settings are already in place.
    TeamDataCore::resetInstance();
    me = newUser(QStringLiteral("Me"));
    User profile;
    profile.name = QStringLiteral("Me");
    profile.hash = me;
    // newUser() stores just the identity and registers the name on the server; the local profile
    // has to be set separately.
    SettingsApp::setCurrentUser(profile);

    if (qEnvironmentVariableIsSet("BENCHLY_SCREENSHOT_DIR"))
        DarkTheme::apply(*qApp);
    navigator = std::make_unique<Navigator>();
    navigator->addRoute(QStringLiteral("/"), [] {
        auto* base = new QWidget;
        base->setObjectName(QStringLiteral("basePage"));
        return base;
    });
    navigator->addRoute(QStringLiteral("/addTeam"), [] { return new CreateTeamPage; });
    navigator->addRoute(QStringLiteral("/joinTeam"), [] { return new JoinTeamPage; });
    navigator->addRoute(QStringLiteral("/userChange"), [] { return new UserChangePage; });
    navigator->resetTo(QStringLiteral("/"));
    navigator->resize(700, 500);
    navigator->show();
}

void TeamsFixture::TearDown()
{
    // Pages go before the data and settings they work with. The crash reports are read last, while
    // the platform still exists, so errors raised during this clean-up count too.
    navigator.reset();
    // Deferred deletions of popped pages run before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TeamDataCore::resetInstance();
    EXPECT_TRUE(platform->crashReporter.reports.isEmpty()) << "an error reached the crash reporter";
    platform.reset();
    settings.reset();
}

QString TeamsFixture::newUser(const QString& name)
{
    const QString identity = HashHelper::generateHash();
    // Set before the request, because the User sent carries only a name. The new user stays
    // current afterwards; callers wanting the earlier one must switch back.
    EXPECT_TRUE(SettingsApp::setMyHashId(identity));
    User user;
    user.name = name;
    EXPECT_TRUE(blockingWait(Api::createUser(user)));
    return identity;
}

Team TeamsFixture::createTeamOnServer(const QString& name)
{
    Team asked;
    asked.name = name;
    const Team made = blockingWait(Api::createTeam(asked));
    // Recorded locally by hand, since calling the Api directly bypasses the pages.
    TeamDataCore::instance().addTeam(made);
    return made;
}

Team TeamsFixture::foreignTeam(const QString& name, const QString& teamHash)
{
    // Exists in memory only: neither the server nor TeamDataCore is told about it.
    Team team;
    team.name = name;
    team.teamHash = teamHash;
    team.ownerHash = QStringLiteral("someone-else-0123456789-abcdefgh");
    return team;
}

SettingTeamPage* TeamsFixture::openTeamPage()
{
    auto* page = new SettingTeamPage;
    // Not waited for, because callers need the page while it is still open.
    startUnwaited(navigator->push(page));
    return page;
}

QWidget* TeamsFixture::openRoute(const QString& route)
{
    startUnwaited(navigator->pushNamed(route));
    return navigator->topPage();
}

void TeamsFixture::type(QLineEdit* field, const QString& text)
{
    // With everything selected, typing replaces the old text. An empty text would send no keys and
    // leave the field as it was, hence the Backspace.
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

bool TeamsFixture::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Keeps handling events while it polls, and returns false if the condition still fails at the
    // timeout.
    return QTest::qWaitFor(condition, timeoutMs);
}

void TeamsFixture::snapshot(const QString& name, bool settle)
{
    // Without this variable no picture is taken and the settling wait is skipped too.
    const QString dir = qEnvironmentVariable("BENCHLY_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    if (settle)
        QTest::qWait(100);
    navigator->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
