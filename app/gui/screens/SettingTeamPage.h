#pragma once

#include "core/containers/OrderedMap.h"
#include "core/records/Team.h"
#include "core/records/User.h"
#include "gui/widgets/AvatarRowWidget.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class BusyButton;
class ProfileRowWidget;
class QPushButton;
class TeamLimitNotice;
class TeamListWidget;

// The "Team" tab of the settings: the user's profile (name, hash id, avatar), the change of
// user, and the teams the user created or joined, with the pages that create and join teams.
class SettingTeamPage : public QWidget {
    Q_OBJECT
public:
    // The most teams (created and joined together) a user may have.
    static constexpr int maxTeams = 5;

    explicit SettingTeamPage(QWidget* parent = nullptr);

    // The page's state (see the class comment of each operation below).
    User currentUser;
    User currentUserToSave;
    bool isShowHashId = false;
    QString avatarInput;
    bool isAvatarChecking = false;
    bool isAvatarInputValid = false;

    bool _isCurrentUserNeedSave() const;
    void _saveCurrentUser();
    void _checkImageAvatar(const QString& text);
    // Asks the avatar service for the address the input stands for; an answer of 200 makes it
    // the avatar. Always ends with both flags cleared; a failed request shows its reason.
    QCoro::Task<void> _checkAndLoadImageAvatar();
    AvatarRowWidget::InputIcon _getIconInputAvatarImage() const;
    QCoro::Task<void> _openPageUserChange();
    QCoro::Task<void> _openPageCreateTeam();
    QCoro::Task<void> _openPageJoinTeam();
    // Asks "Delete team <name>?"; "Yes" starts _deleteTeam.
    QCoro::Task<void> _deleteTeamConfirm(Team team);
    // Deletes (owned) or leaves (joined) the team on the server, then removes it locally
    // whatever the server answered.
    QCoro::Task<void> _deleteTeam(Team team);

    // By name, comparing UTF-16 code units (upper case before lower case).
    static QList<Team> sortedByName(const OrderedMap<Team>& teams);
    // The reason the last avatar check request failed ("" when it did not).
    QString avatarFailure() const { return m_avatarFailure; }

    void refresh();

private:
    void _initCurrentUserToSave();
    QCoro::Task<void> openAndRefresh(QString route);

    QString m_knownHashId;
    QString m_avatarFailure;
    ProfileRowWidget* m_profile;
    AvatarRowWidget* m_avatar;
    QPushButton* m_check;
    QPushButton* m_save;
    TeamListWidget* m_created;
    TeamListWidget* m_joined;
    QPushButton* m_create;
    QPushButton* m_join;
    TeamLimitNotice* m_notice;
};
