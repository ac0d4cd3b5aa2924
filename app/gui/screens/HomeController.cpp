/*
 * Drives the board's start, its periodic refresh and its window. initState begins the start
 * sequence, the version check and the wake-up ticker, then takes over the window's close requests.
 * After the first attempt, failed or not, a refresh timer runs that repeats the start until it
 * succeeds and from then on fetches the teams. A late tick of the ticker emits wokeUp, which makes
 * the work timers rebuild. Coroutines that use the controller after waiting for the server check a
 * QPointer first, as it may be gone by then.
 */
#include "gui/screens/HomeController.h"

#include "core/desktop/ProcessExit.h"
#include "core/Api/Api.h"
#include "BenchlyVersion.h"
#include "core/Exceptions/AppException.h"
#include "core/Helpers/CheckerHelper.h"
#include "core/time/Clock.h"
#include "core/Helpers/HashHelper.h"
#include "gui/models/AwayWatch.h"
#include "gui/models/BoardTimers.h"
#include "core/models/GlobalVar.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "core/models/TimeLogger.h"
#include "core/async/Unwaited.h"
#include "core/diagnostics/ErrorZone.h"
#include "platform/IWindowManager.h"
#include "platform/Platform.h"
#include "protocol/StatusCode.h"
#include "gui/screens/HomeWindowSize.h"

#include <boxstore/BoxStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

#ifdef Q_OS_MACOS
// _dragMove then leaves the window alone; isDragging is still tracked.
constexpr bool kSystemMovesWindow = true;
#else
constexpr bool kSystemMovesWindow = false;
#endif

// The error must not be null. The text is also what reportStartFailure compares to recognise a
// repeated failure.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// AwayWatch is given *m_timers, so m_timers must be initialised before m_away; members are
// initialised in the order the class declares them.
HomeController::HomeController(QObject* parent)
    : QObject(parent)
    , lastTickAt(Clock::instance().now())
    , m_timers(new BoardTimers(this))
    , m_away(new AwayWatch(*m_timers, Platform::awayMonitor(), this))
{
    connect(this, &HomeController::wokeUp, m_timers, &BoardTimers::_listenerExternalEventWakeup);
}

HomeController::~HomeController()
{
    if (!m_listening)
        return;
    try {
        Platform::windowManager().removeListener(this);
    } catch (const std::logic_error&) {
        // the services are gone already
    }
}

void HomeController::initState()
{
    startUnwaited(_initState());
    startUnwaited(_loadVersion());
    _checkWakeUp();
    IWindowManager& window = Platform::windowManager();
    window.addListener(this);
    m_listening = true;
    // A close request of the user or the system reaches onWindowClose instead of closing.
    window.setPreventClose(true);
}

QCoro::Task<> HomeController::_initState()
{
    // A retry started while an attempt is still waiting for the server would only repeat it.
    if (m_starting || isStarted)
        co_return;
    m_starting = true;
    const QPointer<HomeController> self(this);
    // The failure is carried out of the handler so that the controller's existence is checked
    // before any member is touched.
    std::exception_ptr failure;
    try {
        co_await runStartSequence();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) // the board is gone
        co_return;
    if (failure)
        reportStartFailure(failure);
    else
        isStarted = true;
    m_starting = false;
    // Also after a failure: each tick of the refresh timer retries the start until it completes.
    _periodicalfetchTeams();
}

// The order matters: the first team needs the user's hash as its owner, and the fetch comes last
// so that it shows that team. After a failure the next attempt skips what is done (the store by
// its flag, the user by the stored profile, the team by the collection) and goes on at the failed
// step.
QCoro::Task<> HomeController::runStartSequence()
{
    const QPointer<HomeController> self(this);
    if (!m_boxStoreLoaded) {
        // _loadBoxStore never suspends, so the controller needs no check before the flag is set.
        co_await _loadBoxStore();
        m_boxStoreLoaded = true;
    }
    co_await _checkCurrentUser();
    if (!self)
        co_return;
    co_await _checkCurrentTeam();
    if (!self)
        co_return;
    co_await _fetchTeams();
}

// Retries come with the refresh ticks, so a lasting failure would be captured over and over; each
// distinct text is captured once.
void HomeController::reportStartFailure(std::exception_ptr error)
{
    const QString text = errorText(error);
    if (m_reportedStartErrors.contains(text))
        return;
    m_reportedStartErrors.insert(text);
    ErrorZone::capture(error, "start");
}

QString HomeController::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<> HomeController::_loadBoxStore()
{
    const QString folder = documentsFolder();
    if (folder.isEmpty())
        throw std::runtime_error("the Documents folder is unknown");
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the Documents folder " + folder.toStdString());
    boxstore::BoxStore::instance().init(QDir::toNativeSeparators(folder).toStdString());
    TimeLogger::instance();
    // With no co_await in the body, this keyword is what makes the function a coroutine, so the
    // errors thrown above reach the caller at its co_await.
    co_return;
}

QCoro::Task<> HomeController::_checkCurrentUser()
{
    currentUser = SettingsApp::getCurrentUser();
    if (!currentUser.hash.isEmpty())
        co_return;
    User user;
    user.hash = SettingsApp::getMyHashId();
    user.status = benchly::StatusCode::None;
    const QPointer<HomeController> self(this);
    co_await Api::createUser(user);
    if (!self)
        co_return;
    // Stored only once the server has the user: a profile stored before would make the next
    // attempt skip the creation, and the server would refuse every later request of the user.
    currentUser = user;
    SettingsApp::setCurrentUser(currentUser);
}

QCoro::Task<> HomeController::_checkCurrentTeam()
{
    TeamDataCore& core = TeamDataCore::instance();
    if (!core.teamCollection().isEmpty())
        co_return;
    Team team;
    team.name = QStringLiteral("MyTeam");
    team.teamHash = HashHelper::generateHash();
    team.ownerHash = currentUser.hash;
    const Team created = co_await Api::createTeam(team);
    // The server's answer is stored, not the local draft. The collection is a singleton, so no
    // check of the controller is needed after the wait.
    core.addTeam(created);
    core.save();
}

QCoro::Task<> HomeController::_fetchTeams()
{
    const QPointer<HomeController> self(this);
    TeamDataCore& core = TeamDataCore::instance();
    // Grows the window before the sync but does not shrink it yet: with 3 rows shown and 5 known
    // it is sized for 5, with 2 known it stays at 3 until the new rows are in. The first fetch has
    // nothing shown and skips this.
    if (shownTeamCount != 0)
        co_await _calcAndSetWindowSize(std::max(shownTeamCount, core.teamCount),
                                       std::max(shownMaxUserCount, core.maxUserCount));
    // If sync throws, the shown counts keep their old values, so a difference remains and the next
    // fetch is forced again.
    const bool force = shownTeamCount != core.teamCount || shownMaxUserCount != core.maxUserCount;
    // Where the server holds another status of the user than this board, the team's timer
    // follows it (BoardTimers listens to the report).
    co_await core.sync(force, /*reportOwnStatus=*/true);
    if (!self)
        co_return;
    shownTeams = core.teams;
    emit teamsChanged();
    co_await _calcAndSetWindowSize(core.teamCount, core.maxUserCount);
    shownTeamCount = core.teamCount;
    shownMaxUserCount = core.maxUserCount;
    _checkNotify();
}

QCoro::Task<> HomeController::_calcAndSetWindowSize(int rows, int columns)
{
    // While another screen is open, a background refresh must not resize its window.
    if (!GlobalVar::instance().isHomeScreen)
        co_return;
    const QSizeF size = HomeWindowSize::calc(rows, columns, Sizer::getAvatarBoxWidth(), Sizer::getAvatarBoxHeight());
    Platform::windowManager().setSize(size);
}

void HomeController::_periodicalfetchTeams()
{
    if (m_refreshTimer)
        return;
    m_refreshTimer = ErrorZone::startTimer(this, refreshIntervalMs, [this] { _refreshTick(); });
}

void HomeController::_refreshTick()
{
    emit ticked();
    if (!isVersionKnown)
        startUnwaited(_loadVersion());
    if (isStarted)
        startUnwaited(_fetchTeams());
    else
        startUnwaited(_initState());
}

void HomeController::_checkWakeUp()
{
    if (m_ticker)
        return;
    // Set anew so that the time since construction is not taken for a gap.
    lastTickAt = Clock::instance().now();
    m_ticker = ErrorZone::startTimer(this, tickIntervalMs, [this] { _wakeUpTick(); });
}

void HomeController::_wakeUpTick()
{
    const QDateTime now = Clock::instance().now();
    // A sleeping machine runs no ticks, so the first one afterwards finds a long gap. wakeUpGapMs
    // must stay well above tickIntervalMs, or ordinary ticks would count as wake-ups.
    if (lastTickAt.msecsTo(now) > wakeUpGapMs)
        emit wokeUp(WakeupArgs {});
    lastTickAt = now;
    emit ticked();
}

QCoro::Task<> HomeController::_loadVersion()
{
    // A check still waiting for the server would only be repeated.
    if (m_loadingVersion || isVersionKnown)
        co_return;
    m_loadingVersion = true;
    // Filled before the wait, so the board's own name and version are there even when the server
    // does not answer.
    packageInfo.appName = QCoreApplication::applicationName();
    packageInfo.packageName = QStringLiteral("benchly");
    packageInfo.version = QStringLiteral(BENCHLY_VERSION);
    const QPointer<HomeController> self(this);
    QString last;
    try {
        last = co_await Api::getLastVersion();
    } catch (const AppException&) {
        // A server that does not answer in time is no error of the board: both versions stay
        // unknown, which shows the new-version mark, until a later tick asks again.
        if (self)
            m_loadingVersion = false;
        co_return;
    }
    if (!self)
        co_return;
    m_loadingVersion = false;
    // "" is what an unreachable server gives: the check is repeated at the next refresh tick.
    isVersionKnown = !last.isEmpty();
    GlobalVar::instance().lastVersion = last;
    GlobalVar::instance().currentVersion = packageInfo.version;
    emit headerChanged();
}

bool HomeController::_isAvailableNewVersion() const
{
    return CheckerHelper::isVersionGreater(GlobalVar::instance().currentVersion, GlobalVar::instance().lastVersion);
}

void HomeController::_checkNotify() { Notify::instance().checkOnline(*TeamDataCore::instance().teams); }

void HomeController::_notifyMeWhenCoworkerOnline(const User& user)
{
    Notify::instance().notifyMeWhenCoworkerOnline(user);
}

// Teams with equal names keep the order in which the map gives them.
std::vector<std::shared_ptr<TeamComplex>> HomeController::sortedTeams(const TeamMap& teams)
{
    std::vector<std::shared_ptr<TeamComplex>> rows;
    for (const auto& [hash, record] : teams)
        rows.push_back(record);
    // QString's ordering compares UTF-16 code units, without locale.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a->team.name < b->team.name; });
    return rows;
}

void HomeController::_minimizeWindowManual() { Platform::windowManager().minimize(); }

QCoro::Task<> HomeController::_closeWindowManual()
{
    // A second close request may arrive while the first is being handled; the flag is not cleared
    // because the process ends here.
    if (m_closing)
        co_return;
    m_closing = true;
    // Closing flushes every box's pending frames to its file.
    boxstore::BoxStore::instance().closeAll();
    ProcessExit::exit(0);
}

void HomeController::onWindowClose() { startUnwaited(_closeWindowManual()); }

void HomeController::_dragStart(const QPointF& offset)
{
    dragStartOffset = offset;
    isDragging = true;
    emit headerChanged();
}

void HomeController::_dragMove()
{
    if (kSystemMovesWindow || !isDragging)
        return;
    IWindowManager& window = Platform::windowManager();
    // With the cursor at (500, 300) and a drag begun at offset (40, 10), the window goes to (460,
    // 290), so the grabbed point stays under the cursor.
    window.setPosition(window.cursorScreenPoint() - dragStartOffset);
}

void HomeController::_dragEnd()
{
    isDragging = false;
    emit headerChanged();
}

void HomeController::_savePosition()
{
    // Moves on another screen, or before teams are shown, must not overwrite the board's stored
    // position.
    if (!GlobalVar::instance().isHomeScreen || shownTeams->isEmpty())
        return;
    SettingsApp::setWindowPosition(Platform::windowManager().position());
}

void HomeController::_saveSize()
{
    if (!GlobalVar::instance().isHomeScreen || shownTeams->isEmpty())
        return;
    SettingsApp::setWindowSize(Platform::windowManager().size());
}

void HomeController::onWindowMoved() { _savePosition(); }

void HomeController::onWindowResized() { _saveSize(); }

void HomeController::setOpacityIfFading(double opacity)
{
    if (SettingsApp::getIsWindowTransparency())
        Platform::windowManager().setOpacity(opacity);
}

// The setting is a percentage: 70 gives an opacity of 0.7.
void HomeController::onWindowBlur() { setOpacityIfFading(SettingsApp::getWindowTransparency() / 100.0); }

void HomeController::onWindowFocus() { setOpacityIfFading(1.0); }

void HomeController::onWindowRestore() { setOpacityIfFading(1.0); }
