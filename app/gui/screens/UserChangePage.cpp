/*
 * Builds the form for switching to another user and runs the switch as a coroutine. hashInput,
 * canSave, isBusy and errorText hold the page's state, and refresh() copies them to the widgets,
 * so a change to them shows only after the next refresh(). Typing feeds that state, and
 * _clickSave() then waits twice: first for the user, then for that user's teams. Settings and
 * teams stay untouched until the first answer has passed its checks, which is also the last point
 * where cancel() can stop the switch.
 */
#include "gui/screens/UserChangePage.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ApiException.h"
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

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

UserChangePage::UserChangePage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UserChangePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageTitleBar(QStringLiteral("UserChange"), this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);

    auto* warning = new QHBoxLayout;
    auto* warningIcon = new QLabel(this);
    warningIcon->setObjectName(QStringLiteral("warningIcon"));
    warningIcon->setPixmap(MaterialIcon::pixmap(MaterialIcon::warning, MaterialIcon::amber, 32));
    warningIcon->setAccessibleName(QStringLiteral("Warning"));
    auto* warningText = new QLabel(
        QStringLiteral("If you change the user, your teams will be replaced.\nExisting logs will remain."), this);
    warningText->setObjectName(QStringLiteral("warningText"));
    warning->addWidget(warningIcon);
    warning->addWidget(warningText, 1);
    body->addLayout(warning);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* createNew = new QPushButton(QStringLiteral("Create new user"), this);
    createNew->setObjectName(QStringLiteral("createNewUser"));
    createNew->setEnabled(false);
    createNew->setToolTip(QStringLiteral("In development"));
    createNew->setStyleSheet(QStringLiteral("QPushButton { background-color: #2e4d30; }"));
    auto* orLabel = new QLabel(QStringLiteral("OR"), this);
    orLabel->setObjectName(QStringLiteral("orLabel"));
    QFont bold = orLabel->font();
    bold.setBold(true);
    orLabel->setFont(bold);
    auto* field = new LabeledField(QStringLiteral("Existing user hash id:"), QStringLiteral("userHashInput"), this);
    m_hash = field->field();
    // The field is the action's parent and so deletes it; QLineEdit::addAction() alone takes no
    // ownership.
    m_hashState = new QAction(MaterialIcon::icon(MaterialIcon::emptyCircle, MaterialIcon::red),
                              QStringLiteral("Not a valid hash id"), m_hash);
    m_hashState->setObjectName(QStringLiteral("userHashState"));
    m_hash->addAction(m_hashState, QLineEdit::TrailingPosition);
    m_save = new BusyButton(QStringLiteral("Save"), MaterialIcon::icon(MaterialIcon::save, Qt::white), this);
    m_save->setObjectName(QStringLiteral("saveUser"));
    // The first rule matches a disabled button too, so without the :disabled rule the button would
    // stay bright green when it cannot be pressed.
    m_save->setStyleSheet(QStringLiteral("QPushButton { background-color: #388e3c; }"
                                         " QPushButton:disabled { background-color: #2e4d30; }"));
    row->addWidget(createNew, 0, Qt::AlignBottom);
    row->addWidget(orLabel, 0, Qt::AlignBottom);
    row->addWidget(field, 1);
    row->addWidget(m_save, 0, Qt::AlignBottom);
    body->addLayout(row);

    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setStyleSheet(QStringLiteral("QPushButton { background-color: #1976d2; }"));
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addWidget(cancelButton);
    cancelRow->addStretch(1);
    body->addLayout(cancelRow);

    m_error = new ErrorLineWidget(this);
    body->addWidget(m_error);
    body->addStretch(1);
    layout->addLayout(body);

    // textEdited reports typing and pasting but not setText(), so code that fills the field itself
    // must also set hashInput and canSave and call refresh().
    connect(m_hash, &QLineEdit::textEdited, this, [this](const QString& text) {
        hashInput = text;
        canSave = _isHashCorrect(text);
        refresh();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { startUnwaited(_clickSave()); });
    connect(cancelButton, &QPushButton::clicked, this, &UserChangePage::cancel);
    setFocusProxy(m_hash);
    // Needs all the widgets above. With hashInput still empty it hides the red circle and disables
    // "Save".
    refresh();
}

// Both length limits are inclusive, and nothing is trimmed, so pasted spaces count. "0123456789"
// three times over just passes with 30 units and 10 distinct ones; "ab" repeated 20 times has a
// good length of 40 but only 2 distinct units and fails.
bool UserChangePage::_isHashCorrect(const QString& hash)
{
    if (hash.size() < minHashLength || hash.size() > maxHashLength)
        return false;
    QSet<QChar> distinct;
    for (QChar unit : hash)
        distinct.insert(unit);
    return distinct.size() >= minDistinctCharacters;
}

// Focuses the field on the first show only, so a page that is hidden and shown again does not pull
// the focus back to it.
void UserChangePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_hash->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> UserChangePage::_clickSave()
{
    if (!canSave || isBusy)
        co_return;
    // The page can be destroyed during either wait. The QPointer turns null then, so members may
    // be touched after a co_await only once it has been checked.
    QPointer<UserChangePage> self(this);
    isBusy = true;
    // Clearing canSave is what disables the button during the request, since refresh() enables it
    // from canSave alone.
    canSave = false;
    refresh();

    // The typed hash id is a credential: it goes to the server and into the settings, nowhere else.
    const QString typed = hashInput;
    // However the request ends, a page that is still open becomes usable again.
    const auto done = qScopeGuard([this, self] {
        if (!self)
            return;
        // canSave can go back to true without a new check: it was true on entry, and the field was
        // disabled meanwhile, so the text is still the accepted one. The guard runs after the
        // catch block, so this refresh() also shows an errorText set there.
        isBusy = false;
        canSave = true;
        refresh();
    });
    try {
        const User user = co_await Api::getUserByHash(typed);
        // The user asked to cancel (or the page went away) while the server answered.
        if (!self || m_cancelled)
            co_return;
        // The identity must be usable before anything local changes.
        if (user.hash.size() < SettingsApp::minHashIdLength)
            throw ApiException(QStringLiteral("The server answered a user without a valid hash id"));
        // From here on the switch is no longer abandoned: m_cancelled is not read again, and
        // closing the page does not undo these steps.
        SettingsApp::setMyHashId(user.hash);
        SettingsApp::setCurrentUser(user);
        TeamDataCore::instance().clear();
        // Fills the collection with the new user's teams; it handles its own request failures.
        co_await TeamDataCore::instance().sync(true);
        // Checked again because the page may have gone away during the second wait, after the
        // check above.
        if (self) {
            refresh();
            Navigator::popIfTop(this, true);
        }
    } catch (const AppException& e) {
        // Not found, refused by the server, no connection, no answer in time.
        if (self)
            errorText = e.message();
    }
}

// A waiting _clickSave() sees the flag when its answer arrives, even if the page object still
// exists then. Nothing resets the flag, so a save started later on the same page object would be
// abandoned as well.
void UserChangePage::cancel()
{
    m_cancelled = true;
    Navigator::popIfTop(this, true);
}

void UserChangePage::refresh()
{
    m_hash->setEnabled(!isBusy);
    // An empty field shows no red circle; it appears from the first typed character until the hash
    // id is acceptable.
    m_hashState->setVisible(!hashInput.isEmpty() && !_isHashCorrect(hashInput));
    m_save->setEnabled(canSave);
    m_save->setBusy(isBusy);
    m_error->setErrorText(errorText);
}
