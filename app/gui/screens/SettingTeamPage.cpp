/*
 * Lets the user edit a profile and manage teams. currentUser holds the saved profile and
 * currentUserToSave the draft; input handlers change the draft or a flag and then call refresh(),
 * which writes the state to the widgets and rereads the teams from TeamDataCore. An avatar address
 * enters the draft after a successful check, and Save copies the draft back to currentUser. Work
 * that waits for a dialog, a page or the server runs in coroutines that hold a QPointer, because
 * the page may close meanwhile.
 */
#include "gui/screens/SettingTeamPage.h"

#include "core/Api/Api.h"
#include "core/async/Unwaited.h"
#include "core/Exceptions/AppException.h"
#include "core/avatar/AvatarAddress.h"
#include "core/avatar/AvatarProbe.h"
#include "core/desktop/ProductSite.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/widgets/Navigator.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/ProfileRowWidget.h"
#include "gui/widgets/SettingBottomBar.h"
#include "gui/widgets/SettingScrollArea.h"
#include "gui/widgets/TeamLimitNotice.h"
#include "gui/widgets/TeamListWidget.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

// The widget pointers have no initial value in the header, so the widgets must all exist before
// _initCurrentUserToSave() and refresh() use them near the end.
SettingTeamPage::SettingTeamPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingTeamPage"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll
        = new SettingScrollArea(QStringLiteral("teamPageScroll"),
                                QSize(SettingBottomBar::kContentWidth, SettingBottomBar::kContentHeight), this);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 16, 8);

    m_profile = new ProfileRowWidget(content);
    // Typing changes just the draft; refresh() then enables Save if the name differs from the
    // saved one.
    connect(m_profile, &ProfileRowWidget::nameEdited, this, [this](const QString& name) {
        currentUserToSave.name = name;
        refresh();
    });
    connect(m_profile, &ProfileRowWidget::eyePressed, this, [this] {
        isShowHashId = !isShowHashId;
        refresh();
    });
    connect(m_profile, &ProfileRowWidget::changeUserPressed, this, [this] { startUnwaited(_openPageUserChange()); });

    m_avatar = new AvatarRowWidget(content);
    connect(m_avatar, &AvatarRowWidget::textEdited, this, &SettingTeamPage::_checkImageAvatar);

    auto* buttons = new QHBoxLayout;
    m_check = button(QStringLiteral("Check avatar"), QStringLiteral("checkAvatar"), content);
    connect(m_check, &QPushButton::clicked, this, [this] { startUnwaited(_checkAndLoadImageAvatar()); });
    m_save = button(QStringLiteral("Save"), QStringLiteral("saveProfile"), content);
    connect(m_save, &QPushButton::clicked, this, &SettingTeamPage::_saveCurrentUser);
    buttons->addWidget(m_check);
    buttons->addWidget(m_save);
    buttons->addStretch(1);

    m_created = new TeamListWidget(QStringLiteral("My created groups"), content);
    m_created->setObjectName(QStringLiteral("createdTeams"));
    m_joined = new TeamListWidget(QStringLiteral("Joined Teams"), content);
    m_joined->setObjectName(QStringLiteral("joinedTeams"));
    // Both lists share one handler, as _deleteTeam() itself tells an owned team from a joined one.
    for (TeamListWidget* list : { m_created, m_joined })
        connect(list, &TeamListWidget::deleteRequested, this,
                [this](const Team& team) { startUnwaited(_deleteTeamConfirm(team)); });

    column->addWidget(m_profile);
    column->addWidget(m_avatar);
    column->addLayout(buttons);
    column->addWidget(m_created);
    column->addWidget(m_joined);
    column->addStretch(1);
    scroll->setWidget(content);

    auto* bar = new SettingBottomBar(this);
    m_create = button(QStringLiteral("Create team"), QStringLiteral("createTeam"), bar);
    connect(m_create, &QPushButton::clicked, this, [this] { startUnwaited(_openPageCreateTeam()); });
    m_join = button(QStringLiteral("Join team"), QStringLiteral("joinTeam"), bar);
    connect(m_join, &QPushButton::clicked, this, [this] { startUnwaited(_openPageJoinTeam()); });
    m_notice = new TeamLimitNotice(bar);
    connect(m_notice, &TeamLimitNotice::linkActivated, this, [] { ProductSite::open(QStringLiteral("/faq")); });
    bar->addLeft(m_create);
    bar->addLeft(m_join);
    bar->addLeft(m_notice);

    layout->addWidget(scroll);
    layout->addWidget(bar);

    // Must come before _initCurrentUserToSave(), which copies the draft out of currentUser.
    currentUser = SettingsApp::getCurrentUser();
    _initCurrentUserToSave();
    refresh();
    // The lists, the limit of five and the identity follow the collection whatever changes it,
    // also a create or join that ends after its page was closed. Queued, so a row whose own
    // action changed the collection is never rebuilt under it.
    connect(&TeamDataCore::instance(), &TeamDataCore::changed, this, &SettingTeamPage::refresh, Qt::QueuedConnection);
}

// Starts a new draft from currentUser and discards unsaved edits. It also records the hash id the
// draft belongs to; without that, refresh() would see a changed identity on each call and throw
// the user's edits away again and again.
void SettingTeamPage::_initCurrentUserToSave()
{
    m_knownHashId = SettingsApp::getMyHashId();
    currentUserToSave = User {};
    currentUserToSave.name = currentUser.name;
    currentUserToSave.hash = currentUser.hash;
    currentUserToSave.imageUrl = currentUser.imageUrl;
    avatarInput = currentUser.imageUrl;
    // The address from the profile counts as already accepted, so "Check avatar" stays disabled
    // until the user edits the text.
    isAvatarInputValid = false;
    m_avatarFailure.clear();
    m_avatar->setText(avatarInput);
}

// Compares values instead of remembering that an edit took place, so typing the old name back
// disables Save again. An address that was typed but not accepted does not count, since it is not
// yet in the draft.
bool SettingTeamPage::_isCurrentUserNeedSave() const
{
    return currentUserToSave.name != currentUser.name || currentUserToSave.imageUrl != currentUser.imageUrl;
}

void SettingTeamPage::_saveCurrentUser()
{
    // The server's copy follows when it can; the profile is kept locally either way.
    startUnwaited(Api::updateUser(currentUserToSave), UnwaitedDrops::AnyServerFailure);
    SettingsApp::setCurrentUser(currentUserToSave);
    // Brings currentUser level with the draft, so the refresh() below finds no difference and
    // disables Save.
    currentUser.name = currentUserToSave.name;
    currentUser.imageUrl = currentUserToSave.imageUrl;
    avatarInput = currentUser.imageUrl;
    refresh();
}

// Judges the text locally without a request; the flag it sets enables "Check avatar" through
// refresh().
void SettingTeamPage::_checkImageAvatar(const QString& text)
{
    avatarInput = text;
    isAvatarInputValid = AvatarAddress::isCheckable(text);
    refresh();
}

// The input flag is cleared before the request, so refresh() disables the button and a second
// click cannot start a parallel check. A status other than 200 is not treated as a failure: the
// draft keeps its former avatar and no message appears.
QCoro::Task<void> SettingTeamPage::_checkAndLoadImageAvatar()
{
    QPointer<SettingTeamPage> self(this);
    isAvatarChecking = true;
    isAvatarInputValid = false;
    m_avatarFailure.clear();
    refresh();
    // Every way out clears both flags and redraws, also when the request fails.
    auto finish = [self] {
        if (!self)
            return;
        self->isAvatarInputValid = false;
        self->isAvatarChecking = false;
        self->refresh();
    };
    // An empty input means no avatar: the draft's address is cleared without a request, and Save
    // becomes available if the saved profile had one.
    if (avatarInput.isEmpty()) {
        currentUserToSave.imageUrl.clear();
        finish();
        co_return;
    }
    const QString candidate = AvatarAddress::candidate(avatarInput);
    if (candidate.isEmpty()) {
        finish();
        co_return;
    }
    QString failure;
    try {
        const int status = co_await AvatarProbe::statusOf(candidate);
        // The field gets the candidate too, so that avatarInput equals the draft's address and
        // _getIconInputAvatarImage() answers Accepted.
        if (self && status == 200) {
            avatarInput = candidate;
            currentUserToSave.imageUrl = candidate;
            m_avatar->setText(candidate);
        }
    } catch (const AppException& e) {
        // No connection, refused, no answer in time.
        failure = e.message();
    } catch (...) {
        // Other exceptions are passed on, but the flags are cleared first, or the page would go on
        // showing a running check.
        finish();
        throw;
    }
    // Has to be set before finish(), whose refresh() hands the message to the avatar row.
    if (self && !failure.isEmpty())
        m_avatarFailure = QStringLiteral("Avatar check failed: ") + failure;
    finish();
}

// The order of the tests matters. Checkable text that has not been checked gives Unchecked even if
// it equals the draft's address. After a 404 the flag is off: with an avatar in the draft the
// differing text gives Unchecked, with none the first test gives NoAvatar.
AvatarRowWidget::InputIcon SettingTeamPage::_getIconInputAvatarImage() const
{
    using Icon = AvatarRowWidget::InputIcon;
    if (currentUserToSave.imageUrl.isEmpty() && !isAvatarInputValid)
        return Icon::NoAvatar;
    if (isAvatarInputValid)
        return Icon::Unchecked;
    if (avatarInput == currentUserToSave.imageUrl)
        return Icon::Accepted;
    return Icon::Unchecked;
}

// Resumes when the opened page has closed. The route is taken by value so that it outlives the
// caller's temporary string.
QCoro::Task<void> SettingTeamPage::openAndRefresh(QString route)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    QPointer<SettingTeamPage> self(this);
    co_await navigator->pushNamed(route);
    if (self)
        refresh();
}

QCoro::Task<void> SettingTeamPage::_openPageUserChange() { return openAndRefresh(QStringLiteral("/userChange")); }

// Not a coroutine itself: it returns either the task of openAndRefresh() or one that ends at once.
// The limit is tested again although refresh() disables the button, because that refresh is queued
// and can lag behind the collection. With five teams 5 >= 5 holds and no page opens.
QCoro::Task<void> SettingTeamPage::_openPageCreateTeam()
{
    if (static_cast<int>(TeamDataCore::instance().teams->size()) >= maxTeams)
        return []() -> QCoro::Task<void> { co_return; }();
    return openAndRefresh(QStringLiteral("/addTeam"));
}

// Applies the same limit as _openPageCreateTeam(), since created and joined teams count together.
QCoro::Task<void> SettingTeamPage::_openPageJoinTeam()
{
    if (static_cast<int>(TeamDataCore::instance().teams->size()) >= maxTeams)
        return []() -> QCoro::Task<void> { co_return; }();
    return openAndRefresh(QStringLiteral("/joinTeam"));
}

// The team is a copy because the lists may be refilled while the dialog is open.
QCoro::Task<void> SettingTeamPage::_deleteTeamConfirm(Team team)
{
    QPointer<SettingTeamPage> self(this);
    const bool yes = co_await ConfirmDialog::ask(
        this, QStringLiteral("Delete team ") + team.getDisplayName() + QStringLiteral("?"));
    // The dialog is closed by now; the deletion runs on without it.
    if (yes && self)
        startUnwaited(self->_deleteTeam(team));
}

// Just AppException is swallowed; another exception leaves the coroutine before the local removal.
// The removal goes through TeamDataCore and not the page, so it takes place even if the page has
// closed during the request.
QCoro::Task<void> SettingTeamPage::_deleteTeam(Team team)
{
    QPointer<SettingTeamPage> self(this);
    try {
        if (team.isCurrentUserOwner())
            co_await Api::deleteTeam(team);
        else
            co_await Api::unjoinTeam(team);
    } catch (const AppException&) {
        // Refused by the server, no connection, no answer in time: removed locally all the same.
    }
    // The next synchronisation brings the team back if the server still lists it.
    TeamDataCore::instance().removeTeam(team);
    if (self)
        refresh();
}

QList<Team> SettingTeamPage::sortedByName(const OrderedMap<Team>& teams)
{
    QList<Team> sorted;
    for (const auto& [hash, team] : teams)
        sorted << team;
    // Being stable, the sort leaves teams of the same name in the order the map yields them.
    // Example: "beta", "Beta", "Alpha" becomes "Alpha", "Beta", "beta".
    std::stable_sort(sorted.begin(), sorted.end(), [](const Team& a, const Team& b) { return a.name < b.name; });
    return sorted;
}

// Unsaved edits survive a refresh as long as the identity is the same. The identity test comes
// first because the lines after it read the draft that it may replace.
void SettingTeamPage::refresh()
{
    // The identity changed under the page (a user change): show the new user's profile.
    if (SettingsApp::getMyHashId() != m_knownHashId) {
        currentUser = SettingsApp::getCurrentUser();
        _initCurrentUserToSave();
    }
    m_profile->setName(currentUserToSave.name);
    m_profile->setHashId(SettingsApp::getMyHashId());
    m_profile->setHashShown(isShowHashId);
    m_avatar->setChecking(isAvatarChecking);
    m_avatar->setInputIcon(_getIconInputAvatarImage());
    m_avatar->setPreviewUrl(currentUserToSave.imageUrl);
    m_avatar->setFailure(m_avatarFailure);
    m_check->setEnabled(isAvatarInputValid);
    m_save->setEnabled(_isCurrentUserNeedSave());

    const TeamDataCore& core = TeamDataCore::instance();
    m_created->setTeams(sortedByName(core.teamCollectionCreated()));
    m_joined->setTeams(sortedByName(core.teamCollectionJoined()));
    // With 4 teams both buttons are enabled and the notice is hidden; with 5 this turns round.
    const bool roomForMore = static_cast<int>(core.teams->size()) < maxTeams;
    m_create->setEnabled(roomForMore);
    m_join->setEnabled(roomForMore);
    m_notice->setVisible(!roomForMore);
}
