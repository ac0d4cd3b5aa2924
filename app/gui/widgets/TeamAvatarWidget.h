#pragma once

#include "core/records/TeamComplex.h"
#include "core/records/User.h"
#include "protocol/StatusCode.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class AvatarWidget;
class BoardTimers;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class TimerButtonWidget;
class WorkTimer;

// One team row of the board: the team's name over a row of the user's work timer, the
// more-status button, the connection icon and the members' avatars. Clicking an avatar
// offers to watch the coworker; a long press lets the team's owner, in administrator mode,
// remove him. What the user does to the timer goes to the board's timers (BoardTimers), which
// hold the row's timer; the row draws it and repaints when they report a change of its team.
class TeamAvatarWidget : public QWidget {
public:
    static constexpr int headerHeight = 14;
    static constexpr int headerLeftMargin = 5;
    static constexpr int headerPixelSize = 12;
    static constexpr int timerRightMargin = 2;
    static constexpr int controlColumnWidth = 16;
    static constexpr int controlTopSpace = 11;
    static constexpr int moreStatusIconSize = 14;
    static constexpr int connectionIconSize = 12;
    static constexpr int avatarTopMargin = 2;
    static constexpr int tooltipDelayMs = 500;

    // The timers must outlive the row and hold a timer for its team.
    TeamAvatarWidget(std::shared_ptr<TeamComplex> record, BoardTimers& timers, QWidget* parent = nullptr);
    ~TeamAvatarWidget() override;

    QString teamHash() const;
    // A fresh record of the same team (after a sync): name and members are taken from it at
    // once, the timers are kept.
    void setRecord(std::shared_ptr<TeamComplex> record);
    // Brings the row up to date (clocks, connection icon, members); repaints only what changed.
    void tick();

    // The team's timer as the board's timers hold it; nullptr while they hold none for the team.
    const WorkTimer* timer() const;
    TimerButtonWidget* timerButton() const { return m_timerButton; }

    // Icons of the menus: 16 when the longest row has fewer than 3 tiles, else 18.
    static int getIconActionSize();

    void _showAvatarActionsShortTap(const User& user);
    void _showAvatarActionsLongTap(const User& user);
    void _showMoreStatus();
    // Busy, vacation or sick, with what they do to the timer.
    void _customStatus(benchly::StatusCode code);
    void _deleteUser(const User& user, bool block);
    void alertNotify(const QString& text);
    // The long press on the timer: the reset question, small in a narrow board.
    void _resetTimerDialog();

private:
    void rebuildAvatars();
    void refreshConnection();
    void refreshTimer();

    std::shared_ptr<TeamComplex> m_record;
    BoardTimers& m_timers;
    QLabel* m_name;
    TimerButtonWidget* m_timerButton;
    QToolButton* m_moreStatus;
    QLabel* m_connection;
    QScrollArea* m_avatarScroll;
    QWidget* m_avatarRow;
    QHBoxLayout* m_avatarLayout;
    std::vector<AvatarWidget*> m_avatars;
    QList<User> m_shownUsers;
    std::optional<bool> m_shownConnected;
};
