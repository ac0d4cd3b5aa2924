/*
 * Builds one board row and keeps it in step with a shared team record and the board's timers. What
 * the row shows is brought up to date in tick(), which reads the current record, timer and
 * connection state; the constructor, setRecord(), a timer change of this team and the member
 * actions all lead there. Menus and dialogs run inside the click handlers, and the row can be
 * destroyed while one is open. Handlers therefore copy what they need beforehand and touch the row
 * afterwards only when it is known to be alive.
 */
#include "gui/widgets/TeamAvatarWidget.h"

#include "core/Api/Api.h"
#include "core/async/Unwaited.h"
#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/models/BoardTimers.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "core/models/TeamDataCore.h"
#include "gui/models/WorkTimer.h"
#include "gui/widgets/ActionMenuDialog.h"
#include "gui/widgets/AlertNotifyDialog.h"
#include "gui/widgets/AvatarScrollArea.h"
#include "gui/widgets/AvatarWidget.h"
#include "gui/theme/MaterialIcon.h"
#include "gui/widgets/ResetTimerDialog.h"
#include "gui/widgets/TimerButtonWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using benchly::StatusCode;

namespace {

const QString kItsYou = QStringLiteral("It's you");
const QString kAdminModeDisabled = QStringLiteral("Admin mode is disabled");
const QString kNotOwner = QStringLiteral("You are not owner");
const QString kAlreadyOnline = QStringLiteral("User already is online");
const QString kConnectionToolTip = QStringLiteral("Status connection to server");

// These ids tie a menu entry to its handler: the same constant goes into the action list and is
// compared with the answer from chooseFrom().
const QString kCancelNotify = QStringLiteral("cancelNotifyAction");
const QString kNotifyMe = QStringLiteral("notifyMeAction");
const QString kCancel = QStringLiteral("cancelAction");
const QString kDelete = QStringLiteral("deleteAction");
const QString kDeleteBlock = QStringLiteral("deleteBlockAction");
const QString kSickAction = QStringLiteral("sickAction");
const QString kVacationAction = QStringLiteral("vacationAction");
const QString kBusyAction = QStringLiteral("busyAction");

const ActionMenuDialog::Action kCancelAction { kCancel, QStringLiteral("Cancel"), MaterialIcon::close };

// Shows a menu and answers the chosen action's id. Nothing when the menu was closed without
// a choice or when the row went away meanwhile (a refresh may remove it while the menu is open).
std::optional<QString> chooseFrom(TeamAvatarWidget* row, const std::optional<QString>& title,
                                  const std::vector<ActionMenuDialog::Action>& actions)
{
    // A QPointer turns null when its object is destroyed, which a raw pointer would not show after
    // choose() returns.
    QPointer<TeamAvatarWidget> alive(row);
    QPointer<ActionMenuDialog> menu = new ActionMenuDialog(title, actions, TeamAvatarWidget::getIconActionSize(), row);
    std::optional<QString> chosen = menu->choose();
    // The menu is a child of the row, so it may already have been deleted together with it.
    if (menu)
        menu->deleteLater();
    if (!alive)
        return std::nullopt;
    return chosen;
}

// The label starts empty; its glyph is set later by refreshConnection(). Two pixels are added to
// the height, so a 12-pixel icon gets a box 16 wide and 14 high.
QLabel* iconLabel(QWidget* parent, int pixelSize)
{
    QLabel* label = MaterialIcon::label(QString(), MaterialIcon::font(pixelSize), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(TeamAvatarWidget::controlColumnWidth, pixelSize + 2);
    return label;
}

// Labels draw their text in the WindowText role and buttons in ButtonText, so both are set and the
// helper works for either. The other roles of the widget's palette are kept.
void setTextColor(QWidget* widget, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(color));
    widget->setPalette(palette);
}

int rowBodyHeight() { return static_cast<int>(std::ceil(Sizer::getAvatarBoxHeight())) + 2; }

} // namespace

// The record must not be null: it is dereferenced without a check, already by the tick() at the
// end of this constructor.
TeamAvatarWidget::TeamAvatarWidget(std::shared_ptr<TeamComplex> record, BoardTimers& timers, QWidget* parent)
    : QWidget(parent)
    , m_record(std::move(record))
    , m_timers(timers)
{
    setObjectName(QStringLiteral("teamAvatarWidget"));

    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("teamNameLabel"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFixedHeight(headerHeight);
    m_name->setContentsMargins(headerLeftMargin, 0, 0, 0);
    QFont nameFont(QString::fromLatin1(DarkTheme::fontFamily));
    nameFont.setPixelSize(headerPixelSize);
    nameFont.setWeight(QFont::Bold);
    m_name->setFont(nameFont);
    setTextColor(m_name, MaterialColors::grey);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("teamRowBody"));
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    m_timerButton = new TimerButtonWidget(body);
    bodyLayout->addWidget(m_timerButton);
    bodyLayout->addSpacing(timerRightMargin);

    auto* controls = new QWidget(body);
    controls->setObjectName(QStringLiteral("teamRowControls"));
    controls->setFixedWidth(controlColumnWidth);
    auto* controlLayout = new QVBoxLayout(controls);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    controlLayout->setSpacing(0);
    controlLayout->addSpacing(controlTopSpace);
    m_moreStatus = new QToolButton(controls);
    m_moreStatus->setObjectName(QStringLiteral("moreStatusButton"));
    m_moreStatus->setText(MaterialIcon::text(MaterialIcon::addBox));
    m_moreStatus->setFont(MaterialIcon::font(moreStatusIconSize));
    m_moreStatus->setToolTip(QStringLiteral("More status"));
    m_moreStatus->setAccessibleName(QStringLiteral("More status"));
    m_moreStatus->setAutoRaise(true);
    m_moreStatus->setFocusPolicy(Qt::NoFocus);
    m_moreStatus->setFixedSize(controlColumnWidth, moreStatusIconSize + 2);
    m_moreStatus->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0px; }")
                                    .arg(QColor::fromRgba(MaterialColors::grey).name()));
    controlLayout->addWidget(m_moreStatus);
    m_connection = iconLabel(controls, connectionIconSize);
    m_connection->setObjectName(QStringLiteral("connectionIcon"));
    m_connection->setToolTip(kConnectionToolTip);
    m_connection->setAccessibleName(kConnectionToolTip);
    controlLayout->addWidget(m_connection);
    controlLayout->addStretch();
    bodyLayout->addWidget(controls);

    m_avatarScroll = new AvatarScrollArea(body);
    m_avatarScroll->setWidgetResizable(true);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_avatarRow = new QWidget;
    m_avatarRow->setObjectName(QStringLiteral("avatarRow"));
    m_avatarLayout = new QHBoxLayout(m_avatarRow);
    m_avatarLayout->setContentsMargins(0, avatarTopMargin, 0, 0);
    m_avatarLayout->setSpacing(0);
    // This stretch stays the last item of the layout and pushes the avatars to the left.
    // rebuildAvatars() counts on it being there when it works out where to insert.
    m_avatarLayout->addStretch();
    m_avatarScroll->setWidget(m_avatarRow);
    // The strip shows the board's own background: the scroll area would otherwise paint its
    // viewport and (setWidget turns it on) the row in the palette's base colour.
    m_avatarScroll->viewport()->setAutoFillBackground(false);
    m_avatarRow->setAutoFillBackground(false);
    // The stretch factor gives the avatar strip all the width left over by the timer button and
    // the controls.
    bodyLayout->addWidget(m_avatarScroll, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_name);
    column->addWidget(body);

    // The hash is looked up at the time of the press, so it comes from the record held then, even
    // after setRecord().
    connect(m_timerButton, &TimerButtonWidget::pressed, this, [this] { m_timers._clickTimer(teamHash()); });
    connect(m_timerButton, &TimerButtonWidget::longPressed, this, &TeamAvatarWidget::_resetTimerDialog);
    connect(m_moreStatus, &QToolButton::clicked, this, &TeamAvatarWidget::_showMoreStatus);
    // The signal names the team whose timer changed, so a row has to ignore the changes of other
    // teams. With this as the context object, the connection ends when the row is destroyed.
    connect(&m_timers, &BoardTimers::timerChanged, this, [this](const QString& changed) {
        if (changed == teamHash())
            tick();
    });

    // Must come last: it uses the labels, the timer button and the avatar layout created above.
    tick();
}

TeamAvatarWidget::~TeamAvatarWidget() = default;

QString TeamAvatarWidget::teamHash() const { return m_record->team.teamHash; }

const WorkTimer* TeamAvatarWidget::timer() const { return m_timers.timer(teamHash()); }

// The old record is released here unless someone else still holds it. Avatars are reused by
// position, so no widget is rebuilt just because the record object is new.
void TeamAvatarWidget::setRecord(std::shared_ptr<TeamComplex> record)
{
    m_record = std::move(record);
    tick();
}

void TeamAvatarWidget::tick()
{
    // Compared first so that an unchanged name causes no update of the label.
    if (m_name->text() != m_record->team.name)
        m_name->setText(m_record->team.name);
    const int height = headerHeight + rowBodyHeight();
    // Setting a fixed height asks the parent layout to work again, so it is done only on a
    // difference. The minimum is tested as well, since the current height could match by chance
    // before any fixed height was set.
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
    refreshTimer();
    refreshConnection();
    rebuildAvatars();
}

void TeamAvatarWidget::refreshTimer()
{
    const WorkTimer* shown = timer();
    // Without a timer for the team the button keeps what it last showed.
    if (!shown)
        return;
    m_timerButton->setText(shown->buttonText());
    m_timerButton->setPauseText(shown->_getPauseTime());
    m_timerButton->setColor(shown->_getColorByTimerStatus());
}

void TeamAvatarWidget::refreshConnection()
{
    // The last shown state is an optional that starts empty. An empty optional equals neither true
    // nor false, so the first call always sets the icon and its colour; later calls act only when
    // the connection state flips.
    const bool connected = TeamDataCore::instance().isConnected;
    if (m_shownConnected == connected)
        return;
    m_shownConnected = connected;
    m_connection->setText(MaterialIcon::text(connected ? MaterialIcon::link : MaterialIcon::linkOff));
    setTextColor(m_connection, connected ? MaterialColors::green : MaterialColors::red);
}

void TeamAvatarWidget::rebuildAvatars()
{
    const QList<User>& users = m_record->userCollection;
    // Avatars are kept and handed their user again; each repaints only when what it shows
    // changed (status, name, picture, watch bell).
    while (m_avatars.size() > static_cast<std::size_t>(users.size())) {
        // Later: the avatar may be the sender of the signal that removed its user.
        m_avatars.back()->hide();
        // Hidden at once because deletion waits for the event loop, and the avatar would stay
        // visible until then.
        m_avatars.back()->deleteLater();
        m_avatars.pop_back();
    }
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (static_cast<std::size_t>(i) < m_avatars.size()) {
            m_avatars[i]->setUser(users[i]);
            continue;
        }
        auto* avatar = new AvatarWidget(users[i], m_avatarRow);
        avatar->setObjectName(QStringLiteral("avatar_%1").arg(i));
        // The avatar is asked for its user when it is clicked. Capturing the user here would be
        // wrong once the avatar has been handed to another member.
        connect(avatar, &AvatarWidget::clicked, this, [this, avatar] { _showAvatarActionsShortTap(avatar->user()); });
        connect(avatar, &AvatarWidget::longPressed, this,
                [this, avatar] { _showAvatarActionsLongTap(avatar->user()); });
        // The index just before the trailing stretch: with two avatars the layout counts three
        // items, so the new one goes in at 2 and the stretch moves to 3.
        m_avatarLayout->insertWidget(m_avatarLayout->count() - 1, avatar, 0, Qt::AlignTop);
        m_avatars.push_back(avatar);
    }
}

int TeamAvatarWidget::getIconActionSize() { return TeamDataCore::instance().maxUserCount < 3 ? 16 : 18; }

// Safe to call as the last step of a handler: after run() no member of the row is used, and the
// guarded pointer covers an alert that was deleted along with its parent.
void TeamAvatarWidget::alertNotify(const QString& text)
{
    QPointer<AlertNotifyDialog> alert = new AlertNotifyDialog(text, this);
    alert->run();
    if (alert)
        alert->deleteLater();
}

void TeamAvatarWidget::_resetTimerDialog()
{
    // Taken before the dialog runs, because the row may be removed while the question is open.
    QPointer<TeamAvatarWidget> alive(this);
    const auto form = ResetTimerDialog::formFor(TeamDataCore::instance().maxUserCount);
    QPointer<ResetTimerDialog> dialog = new ResetTimerDialog(form, this);
    const bool confirmed = dialog->run();
    if (dialog)
        dialog->deleteLater();
    // A confirmation is dropped when the row is gone, since teamHash() and the timers are reached
    // through it.
    if (confirmed && alive)
        m_timers.confirmReset(teamHash());
}

void TeamAvatarWidget::_showAvatarActionsShortTap(const User& shown)
{
    const User user = shown; // the member list may change while the menu is open
    if (user.hash == SettingsApp::getCurrentUser().hash) {
        alertNotify(kItsYou);
        return;
    }
    // Copied for the same reason as the user: setRecord() may replace the record while the menu is
    // open.
    const Team team = m_record->team;
    std::vector<ActionMenuDialog::Action> actions;
    if (Notify::instance().isNotify(user))
        actions.push_back({ kCancelNotify, QStringLiteral("Cancel notify"), MaterialIcon::notificationsOff });
    else
        actions.push_back({ kNotifyMe, QStringLiteral("Notify me when coworker is online"), MaterialIcon::addAlert });
    actions.push_back(kCancelAction);

    const std::optional<QString> chosen = chooseFrom(this, user.name, actions);
    // An empty answer, from a closed menu or a removed row, equals none of the ids, and neither
    // does Cancel. In those cases nothing below runs and no member is touched.
    if (chosen == kCancelNotify) {
        Notify::instance().removeNotify(user.hash, team.teamHash);
        // The avatars are handed their users again, which lets the watch bell follow the change.
        tick();
    } else if (chosen == kNotifyMe) {
        if (user.isOnline()) {
            alertNotify(kAlreadyOnline);
            return;
        }
        Notify::instance().addNotify(user, team);
        tick();
    }
}

// The checks run in a fixed order and the first that fails gives the message: with administrator
// mode off, a long press on one's own avatar reports the mode, not "It's you". The menu opens only
// after all three pass.
void TeamAvatarWidget::_showAvatarActionsLongTap(const User& shown)
{
    // A copy, because the reference comes from the avatar, which may get another user or be
    // deleted while the menu is open.
    const User user = shown;
    if (!SettingsApp::getIsAdministratorMode()) {
        alertNotify(kAdminModeDisabled);
        return;
    }
    if (user.hash == SettingsApp::getCurrentUser().hash) {
        alertNotify(kItsYou);
        return;
    }
    if (!m_record->team.isCurrentUserOwner()) {
        alertNotify(kNotOwner);
        return;
    }
    std::vector<ActionMenuDialog::Action> actions;
    actions.push_back({ kDelete, QStringLiteral("Delete"), MaterialIcon::deleteOutline });
    actions.push_back({ kDeleteBlock, QStringLiteral("Delete and BLOCK FOREVER"), MaterialIcon::deleteForever });
    actions.push_back(kCancelAction);

    const std::optional<QString> chosen = chooseFrom(this, user.name, actions);
    if (chosen == kDelete)
        _deleteUser(user, false);
    else if (chosen == kDeleteBlock && SettingsApp::getIsAdministratorMode())
        _deleteUser(user, true);
}

// The request is started without waiting for its answer, and the member is taken out of the local
// record at once. The record is shared, so its other holders see the shorter list too. The user
// must not be a reference into that list, because erasing would invalidate it; the menu handler
// passes its own copy.
void TeamAvatarWidget::_deleteUser(const User& user, bool block)
{
    startUnwaited(Api::deleteUserFromTeam(user, m_record->team, block), UnwaitedDrops::Unreachable);
    QList<User>& users = m_record->userCollection;
    const auto found = std::find_if(users.begin(), users.end(), [&](const User& u) { return u.hash == user.hash; });
    // The member may already be missing, for instance after a refresh while the menu was open;
    // then the list stays as it is.
    if (found != users.end())
        users.erase(found);
    tick();
}

void TeamAvatarWidget::_showMoreStatus()
{
    const std::vector<ActionMenuDialog::Action> actions {
        { kSickAction, QStringLiteral("I am sick"), MaterialIcon::sick },
        { kVacationAction, QStringLiteral("I am on vacation"), MaterialIcon::beachAccess },
        { kBusyAction, QStringLiteral("I am busy"), MaterialIcon::doNotDisturbOn },
        kCancelAction,
    };
    // This menu has no title, as it concerns the user's own status and not a member.
    const std::optional<QString> chosen = chooseFrom(this, std::nullopt, actions);
    if (chosen == kSickAction)
        _customStatus(StatusCode::Sick);
    else if (chosen == kVacationAction)
        _customStatus(StatusCode::Vacation);
    else if (chosen == kBusyAction)
        _customStatus(StatusCode::Busy);
}

// Changes nothing in the row itself; the new look arrives through timerChanged, which leads to
// tick().
void TeamAvatarWidget::_customStatus(StatusCode code) { m_timers._customStatus(teamHash(), code); }
