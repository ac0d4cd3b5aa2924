/*
 * Shows one form for two jobs, creating a team or joining one, chosen by m_kind. Typing fills
 * teamName and teamHash and decides canAct; a click runs _clickAction(), which sends the team,
 * records the server's answer in TeamDataCore and closes the page. Handlers change the state
 * fields and refresh() carries them to the widgets.
 */
#include "gui/screens/TeamFormPage.h"

#include "core/Exceptions/AppException.h"
#include "gui/theme/MaterialIcon.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "core/async/Unwaited.h"
#include "gui/widgets/Navigator.h"
#include "gui/widgets/BusyButton.h"
#include "gui/widgets/ErrorLineWidget.h"
#include "gui/widgets/LabeledField.h"
#include "gui/widgets/PageTitleBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QVBoxLayout>

TeamFormPage::TeamFormPage(Kind kind, const QString& title, const QString& action, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageTitleBar(title, this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);

    auto* fields = new QHBoxLayout;
    auto* name = new LabeledField(QStringLiteral("Team name"), QStringLiteral("teamName"), this);
    m_name = name->field();
    auto* hash = new LabeledField(QStringLiteral("Team hash"), QStringLiteral("teamHash"), this);
    m_hash = hash->field();
    // A new team has no hash to type in, so the field is just a placeholder here, and
    // _clickAction() sends an empty hash.
    if (kind == Kind::Create)
        hash->makeInert(QStringLiteral("xxxxxxx-xxxxxx-xxxxxxx-xxxxxxx"));
    fields->addWidget(name, 1);
    fields->addWidget(hash, 1);
    body->addLayout(fields);

    auto* server = new LabeledField(QStringLiteral("Server: (feature in development)"), QStringLiteral("server"), this);
    server->field()->setText(QStringLiteral("Default server"));
    server->makeInert(QString());
    body->addWidget(server);

    auto* buttons = new QHBoxLayout;
    m_action = new BusyButton(action, MaterialIcon::icon(MaterialIcon::save, Qt::white), this);
    m_action->setObjectName(QStringLiteral("actionButton"));
    m_action->setStyleSheet(QStringLiteral("QPushButton { background-color: #388e3c; }"
                                           " QPushButton:disabled { background-color: #2e4d30; }"));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #1976d2; }"));
    buttons->addWidget(m_action);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    body->addLayout(buttons);

    m_error = new ErrorLineWidget(this);
    body->addWidget(m_error);
    body->addStretch(1);
    layout->addLayout(body);

    // The name decides canAct just for Create; when joining, the hash field does, and the name may
    // stay empty.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        teamName = text;
        if (m_kind == Kind::Create)
            canAct = !text.isEmpty();
        refresh();
    });
    connect(m_hash, &QLineEdit::textEdited, this, [this](const QString& text) {
        teamHash = text;
        if (m_kind == Kind::Join)
            canAct = !text.isEmpty();
        refresh();
    });
    connect(m_action, &QPushButton::clicked, this, [this] { startUnwaited(_clickAction()); });
    connect(cancelButton, &QPushButton::clicked, this, &TeamFormPage::cancel);
    // showEvent() relies on this proxy being set: it is the field whose text enables the action.
    setFocusProxy(kind == Kind::Create ? m_name : m_hash);
    refresh();
}

// Sets the focus on the first showing only, so the cursor stays where the user left it if the page
// is hidden and shown again.
void TeamFormPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        focusProxy()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> TeamFormPage::_clickAction()
{
    // Stops a second request while one is running, and an action without its required field.
    if (!canAct || isBusy)
        co_return;
    QPointer<TeamFormPage> self(this);
    // Both flags change before the first wait, so refresh() locks the fields and the button for
    // the whole request.
    isBusy = true;
    canAct = false;
    refresh();

    Team team;
    team.name = teamName;
    team.teamHash = m_kind == Kind::Join ? teamHash : QString();
    team.ownerHash = SettingsApp::getMyHashId();

    // However the request ends, a page that is still open becomes usable again.
    const auto done = qScopeGuard([this, self] {
        if (!self)
            return;
        isBusy = false;
        canAct = true;
        refresh();
    });
    // An error text set in the handler below is shown by the guard's refresh(), which runs after
    // it when the coroutine ends. Exceptions of other types are passed on, but the guard still
    // unlocks the page.
    try {
        // The team recorded is the one that comes back, not the one built from the input.
        const Team added = co_await send(team);
        // The server has made the change: record it even when the page is gone.
        TeamDataCore::instance().addTeam(added);
        if (self)
            Navigator::popIfTop(this, true);
    } catch (const AppException& e) {
        // Refused by the server, no connection, no answer in time.
        if (self)
            errorText = e.message();
    }
}

// Passes the same result, true, as a successful action does.
void TeamFormPage::cancel() { Navigator::popIfTop(this, true); }

void TeamFormPage::refresh()
{
    m_name->setEnabled(!isBusy);
    // For Create the hash field is left alone, as enabling it here would interfere with the state
    // makeInert() gave it.
    if (m_kind == Kind::Join)
        m_hash->setEnabled(!isBusy);
    m_action->setEnabled(canAct);
    m_action->setBusy(isBusy);
    m_error->setErrorText(errorText);
}
