/*
 * Shows a team's name and hash for editing, copying and deleting, working on its own copy of the
 * team. The typed text is compared with the name in that copy, and refresh() turns the result into
 * the visibility of the save and cancel icons. It has to run after either side changes. Saving
 * updates the copy, the server and the shared local record in turn, while deletion is merely
 * signalled to the owner of the row.
 */
#include "gui/widgets/TeamEditRowWidget.h"

#include "core/Api/Api.h"
#include "core/async/Unwaited.h"
#include "gui/theme/MaterialIcon.h"
#include "core/models/TeamDataCore.h"
#include "gui/desktop/Clipboard.h"
#include "gui/widgets/LabeledField.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TeamEditRowWidget::TeamEditRowWidget(const Team& team, QWidget* parent)
    : QWidget(parent)
    , m_team(team)
{
    setObjectName(QStringLiteral("teamRow_") + team.teamHash);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);

    auto* name = new LabeledField(QStringLiteral("Team name"), QStringLiteral("teamName"), this);
    m_name = name->field();
    m_name->setText(team.name);
    m_save = new QAction(MaterialIcon::icon(MaterialIcon::save, MaterialIcon::red),
                         QStringLiteral("Click to save change"), m_name);
    m_save->setObjectName(QStringLiteral("saveTeamName"));
    m_save->setToolTip(QStringLiteral("Click to save change"));
    m_cancel = new QAction(MaterialIcon::icon(MaterialIcon::cancel, MaterialIcon::red),
                           QStringLiteral("It doesn't work for joins teams yet!"), m_name);
    m_cancel->setObjectName(QStringLiteral("cancelTeamName"));
    m_cancel->setToolTip(QStringLiteral("It doesn't work for joins teams yet!"));
    m_name->addAction(m_save, QLineEdit::TrailingPosition);
    m_name->addAction(m_cancel, QLineEdit::TrailingPosition);
    connect(m_save, &QAction::triggered, this, &TeamEditRowWidget::_saveTeamNameIfNeed);
    connect(m_cancel, &QAction::triggered, this, &TeamEditRowWidget::restoreName);
    // textEdited is emitted for typing but not for setText(), so code that sets the text itself
    // must call refresh().
    connect(m_name, &QLineEdit::textEdited, this, &TeamEditRowWidget::refresh);

    auto* hash = new LabeledField(QStringLiteral("Team hash"), QStringLiteral("teamHash"), this);
    m_hash = hash->field();
    m_hash->setReadOnly(true);
    m_hash->setText(team.teamHash);
    // Shows the start of a hash too long for the field; setText() leaves the cursor at the end.
    m_hash->setCursorPosition(0);
    auto* copy = new QAction(MaterialIcon::icon(MaterialIcon::copy, MaterialIcon::grey),
                             QStringLiteral("Copy team hash"), m_hash);
    copy->setObjectName(QStringLiteral("copyTeamHash"));
    copy->setToolTip(QStringLiteral("Copy team hash"));
    m_hash->addAction(copy, QLineEdit::TrailingPosition);
    connect(copy, &QAction::triggered, this, [this] { Clipboard::setText(m_team.teamHash); });

    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("deleteTeam"));
    m_delete->setIcon(MaterialIcon::icon(MaterialIcon::deleteBin, MaterialIcon::red));
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setToolTip(QStringLiteral("Delete team"));
    m_delete->setAccessibleName(QStringLiteral("Delete team"));
    m_delete->setAutoRaise(true);
    // The team is read at the click, so the signal carries the latest one given to setTeam().
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_team); });

    layout->addWidget(name, 1);
    layout->addWidget(hash, 1);
    layout->addWidget(m_delete, 0, Qt::AlignBottom);
    // The text equals the team's name at this point, so both icons start hidden.
    refresh();
}

// The field's text is left alone and compared with the new name: if "Ops 2" was typed and the new
// record is already called "Ops 2", the icon disappears.
void TeamEditRowWidget::setTeam(const Team& team)
{
    m_team = team;
    refresh();
}

bool TeamEditRowWidget::_isNeedSaveTeamName() const { return m_name->text() != m_team.name; }

void TeamEditRowWidget::_saveTeamNameIfNeed()
{
    // Repeats the conditions under which the save icon is visible, because this method is public
    // and can be called without the icon.
    if (!_isNeedSaveTeamName() || !m_team.isCurrentUserOwner())
        return;
    // Set before the request is created, so that the team sent carries the new name.
    m_team.name = m_name->text();
    startUnwaited(Api::updateTeam(m_team), UnwaitedDrops::AnyServerFailure);
    TeamDataCore& core = TeamDataCore::instance();
    // The lookup gives a null record when the team is no longer in the local list; then there is
    // nothing to rename.
    if (const auto record = core.teams->value(m_team.teamHash))
        record->team.name = m_team.name;
    core.save();
    refresh();
}

void TeamEditRowWidget::restoreName()
{
    m_name->setText(m_team.name);
    refresh();
}

// An owner with a changed name sees save, a member who is not the owner sees cancel, and an
// unchanged name shows neither. The two icons are never visible together.
void TeamEditRowWidget::refresh()
{
    const bool changed = _isNeedSaveTeamName();
    const bool owner = m_team.isCurrentUserOwner();
    m_save->setVisible(changed && owner);
    m_cancel->setVisible(changed && !owner);
}
