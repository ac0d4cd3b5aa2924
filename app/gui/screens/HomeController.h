#pragma once

#include "core/Events/WakeupArgs.h"
#include "core/models/TeamDataCore.h"
#include "core/records/User.h"
#include "platform/IWindowListener.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class AwayWatch;
class BoardTimers;
class QTimer;

// The board's controller: the start sequence that makes sure a user and a team exist, the
// refresh every minute, the window sized to the teams, the one-second ticker that notices
// sleep and clock jumps, the version check, the watch check after each refresh, the board's
// work timers (BoardTimers, which its refresh and its ticker reach, and AwayWatch, which stops
// and asks about them while the user is away), the window's behaviour
// (stored geometry, fading, drag) and the two ways the application ends. It needs no widget:
// the board (HomePage) draws what it holds and redraws on its signals.
class HomeController final : public QObject, public IWindowListener {
    Q_OBJECT
public:
    // The platform's description of the running application.
    struct PackageInfo {
        QString appName;
        QString packageName;
        QString version;
        QString buildNumber;
        QString buildSignature;
    };

    // Interval of the refresh, which also retries an unfinished start.
    static constexpr int refreshIntervalMs = 60'000;
    static constexpr int tickIntervalMs = 1'000;
    // A gap between two ticks longer than this means the machine slept or the clock jumped.
    static constexpr qint64 wakeUpGapMs = 5'000;

    explicit HomeController(QObject* parent = nullptr);
    ~HomeController() override;

    // --- state of the board ---------------------------------------------------------------
    User currentUser;
    // The teams drawn: after each refresh the collection's own map, shared.
    std::shared_ptr<TeamMap> shownTeams = std::make_shared<TeamMap>();
    QDateTime lastTickAt;
    PackageInfo packageInfo;
    QPointF dragStartOffset;
    bool isDragging = false;
    int shownTeamCount = 0;
    int shownMaxUserCount = 0;
    // The start sequence has completed once; until then every refresh tick retries it.
    bool isStarted = false;
    // An attempt of the start sequence is under way.
    bool isStarting() const { return m_starting; }
    // The server has told the last version once; until then every refresh tick asks again.
    bool isVersionKnown = false;
    // The work timers of the shown teams. The refresh hands them the user's statuses that the
    // server reports; a wake-up rebuilds them from the time log.
    BoardTimers& timers() const { return *m_timers; }
    // What the board does while the user is away (screen locked, no input), on those timers.
    AwayWatch& away() const { return *m_away; }

    // --- start and refresh ------------------------------------------------------------------
    // Starts everything; called once when the board is created.
    void initState();
    QCoro::Task<> _initState();
    QCoro::Task<> _loadBoxStore();
    QCoro::Task<> _checkCurrentUser();
    QCoro::Task<> _checkCurrentTeam();
    QCoro::Task<> _fetchTeams();
    QCoro::Task<> _calcAndSetWindowSize(int rows, int columns);
    // Starts the 60-second refresh timer (once).
    void _periodicalfetchTeams();
    // One tick of the refresh timer: a redraw, the version check until it has an answer, then
    // the unfinished start or a refresh.
    void _refreshTick();
    // Starts the one-second ticker.
    void _checkWakeUp();
    // One tick of the ticker.
    void _wakeUpTick();
    QCoro::Task<> _loadVersion();
    bool _isAvailableNewVersion() const;
    void _checkNotify();
    void _notifyMeWhenCoworkerOnline(const User& user);

    // The shown teams in drawing order: by name, character code by character code; teams of
    // equal name keep their collection order.
    static std::vector<std::shared_ptr<TeamComplex>> sortedTeams(const TeamMap& teams);
    // The folder of the box files: the user's Documents folder.
    static QString documentsFolder();

    // --- the window -------------------------------------------------------------------------
    void _minimizeWindowManual();
    // The board's close button and the window's close request.
    QCoro::Task<> _closeWindowManual();
    // Header drag: the pointer pressed at `offset` from the window's top-left corner.
    void _dragStart(const QPointF& offset);
    void _dragMove();
    void _dragEnd();
    void _savePosition();
    void _saveSize();

    void onWindowMoved() override;
    void onWindowResized() override;
    void onWindowFocus() override;
    void onWindowBlur() override;
    void onWindowRestore() override;
    void onWindowClose() override;

signals:
    // The set of shown teams or their records changed: the rows are drawn again.
    void teamsChanged();
    // Once a second (and at each refresh tick): the clocks and what may have changed in place.
    void ticked();
    // The header's look changed (dragging, versions).
    void headerChanged();
    // The ticker saw a gap of more than wakeUpGapMs: the machine slept or the clock jumped.
    void wokeUp(const WakeupArgs& args);

private:
    QCoro::Task<> runStartSequence();
    // Hands a failed start to the crash reporter, once per distinct error text in this run.
    void reportStartFailure(std::exception_ptr error);
    void setOpacityIfFading(double opacity);

    BoardTimers* m_timers;
    AwayWatch* m_away;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_ticker = nullptr;
    bool m_starting = false;
    bool m_loadingVersion = false;
    bool m_boxStoreLoaded = false;
    bool m_closing = false;
    bool m_listening = false;
    QSet<QString> m_reportedStartErrors;
};
