/*
 * Draws the board from what HomeController holds. User actions travel from the header to the
 * controller, and its signals travel back: teamsChanged rebuilds and orders the rows, ticked
 * updates them in place, headerChanged redraws the header. Row widgets are kept in m_rowWidgets by
 * team hash, while their order on screen exists only in the m_rows layout. The constructor
 * connects everything before it starts the controller, and the destructor removes the rows before
 * the controller goes.
 */
#include "gui/screens/HomePage.h"

#include "core/Api/Api.h"
#include "gui/models/AwayWatch.h"
#include "gui/models/BoardTimers.h"
#include "core/models/GlobalVar.h"
#include "core/async/Unwaited.h"
#include "platform/IUrlOpener.h"
#include "platform/Platform.h"
#include "gui/screens/HomeController.h"
#include "gui/widgets/Navigator.h"
#include "gui/screens/SettingTransition.h"
#include "gui/widgets/ProgressRing.h"
#include "gui/widgets/AwayQuestionDialog.h"
#include "gui/widgets/HomeHeader.h"
#include "gui/widgets/TeamAvatarWidget.h"
#include "core/diagnostics/FirstFrameProbe.h"

#include <QPointer>
#include <QVBoxLayout>

HomePage::HomePage(QWidget* parent)
    : QWidget(parent)
    , m_controller(new HomeController(this))
{
    setObjectName(QStringLiteral("HomePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HomeHeader(this);
    column->addWidget(m_header);
    connect(m_header, &HomeHeader::closeClicked, this, [this] { startUnwaited(m_controller->_closeWindowManual()); });
    connect(m_header, &HomeHeader::minimizeClicked, m_controller, &HomeController::_minimizeWindowManual);
    connect(m_header, &HomeHeader::settingsClicked, this, &HomePage::_clickSettings);
    connect(m_header, &HomeHeader::newVersionClicked, this, &HomePage::openNewVersionPage);
    connect(m_header, &HomeHeader::dragStarted, m_controller, &HomeController::_dragStart);
    connect(m_header, &HomeHeader::dragMoved, m_controller, &HomeController::_dragMove);
    connect(m_header, &HomeHeader::dragEnded, m_controller, &HomeController::_dragEnd);

    // Shown while no team is known yet.
    m_spinner = new ProgressRing(this);
    m_spinner->setObjectName(QStringLiteral("busySpinner"));
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);

    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);

    connect(m_controller, &HomeController::teamsChanged, this, &HomePage::redrawTeams);
    connect(m_controller, &HomeController::ticked, this, &HomePage::tick);
    connect(m_controller, &HomeController::headerChanged, this, &HomePage::redrawHeader);
    // The question's id travels with its text, so that the answer can name the question it belongs
    // to.
    connect(&m_controller->away(), &AwayWatch::questionAsked, this,
            [this](const AwayWatch::Question& question) { askAway(question.id, question.text()); });
    // m_awayQuestion is a QPointer and reads null once its dialog has been deleted, hence the
    // check before closing.
    connect(&m_controller->away(), &AwayWatch::questionWithdrawn, this, [this] {
        if (m_awayQuestion)
            m_awayQuestion->close();
    });
    redrawHeader();
    // Comes last: signals sent while the start sequence runs already find their slots and the
    // widgets those slots use.
    m_controller->initState();
}

// Qt deletes children in the order they were added, and the controller was added first. Left to
// the base class, the rows would outlive the timers they refer to.
HomePage::~HomePage()
{
    // The rows use the controller's timers: they go first.
    for (auto& [hash, row] : m_rowWidgets)
        delete row;
    m_rowWidgets.clear();
}

TeamAvatarWidget* HomePage::row(const QString& teamHash) const
{
    const auto found = m_rowWidgets.find(teamHash);
    return found == m_rowWidgets.end() ? nullptr : found->second;
}

// Reads the layout and not m_rowWidgets, because the map is sorted by hash and not by team name.
QStringList HomePage::rowOrder() const
{
    QStringList order;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = dynamic_cast<TeamAvatarWidget*>(m_rows->itemAt(i)->widget()))
            order << row->teamHash();
    }
    return order;
}

void HomePage::_clickSettings()
{
    // Emitted before the navigator is looked up, so listeners hear of the click even when there is
    // none.
    emit openSettings();
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The page may be destroyed before the transition calls back, so the callback holds a guarded
    // pointer.
    QPointer<HomePage> self(this);
    startUnwaited(SettingTransition::run(*navigator, [self] {
        // Back on the board: a team added or removed meanwhile forces the synchronisation.
        if (self)
            startUnwaited(self->controller()._fetchTeams());
    }));
}

void HomePage::redrawTeams()
{
    const auto sorted = HomeController::sortedTeams(*m_controller->shownTeams);
    // A row and its team's timer live as long as the team is shown.
    BoardTimers& timers = m_controller->timers();
    // Runs before the rows are built, since new rows receive these timers.
    timers.setTeams(sorted);
    std::map<QString, TeamAvatarWidget*> kept;
    for (const auto& record : sorted) {
        const QString hash = record->team.teamHash;
        TeamAvatarWidget* row = nullptr;
        if (const auto found = m_rowWidgets.find(hash); found != m_rowWidgets.end()) {
            row = found->second;
            // A reused row leaves the old map, so what remains there after the loop is exactly the
            // rows to delete. Going from teams A, B, C to B, D keeps B, builds D and deletes A and
            // C.
            m_rowWidgets.erase(found);
            row->setRecord(record);
        } else {
            row = new TeamAvatarWidget(record, timers, this);
        }
        kept.emplace(hash, row);
    }
    // Teams no longer shown take their rows and timers with them.
    for (auto& [hash, row] : m_rowWidgets)
        delete row;
    m_rowWidgets = std::move(kept);

    // Put the rows in order, moving only those out of place.
    for (int i = 0; i < int(sorted.size()); ++i) {
        TeamAvatarWidget* row = m_rowWidgets.at(sorted[i]->team.teamHash);
        // A new row has index -1 and is therefore inserted. With B, C in the layout and A, B, C
        // wanted, A goes in at 0, and B and C then already stand at 1 and 2.
        if (m_rows->indexOf(row) != i) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(i, row);
        }
        row->show();
    }
    m_spinner->setVisible(m_controller->shownTeams->isEmpty());
}

void HomePage::tick()
{
    for (auto& [hash, row] : m_rowWidgets)
        row->tick();
    redrawHeader();
}

void HomePage::redrawHeader()
{
    m_header->setDragging(m_controller->isDragging);
    m_header->setNewVersionAvailable(m_controller->_isAvailableNewVersion());
    m_header->setVersion(GlobalVar::instance().currentVersion);
}

void HomePage::openNewVersionPage()
{
    if (IUrlOpener* opener = Platform::urlOpener())
        opener->open(Api::_getUri(QStringLiteral("/")));
}

AwayQuestionDialog* HomePage::awayQuestion() const { return m_awayQuestion.data(); }

void HomePage::askAway(int questionId, const QString& text)
{
    // One question is open at a time; a newer one replaces it.
    if (m_awayQuestion)
        m_awayQuestion->close();
    // Guards the answer callback against a controller that is gone by the time the user chooses.
    const QPointer<HomeController> controller(m_controller);
    m_awayQuestion = AwayQuestionDialog::open(this, text, [controller, questionId](AwayQuestionDialog::Choice choice) {
        if (controller)
            controller->away().answer(questionId,
                                      choice == AwayQuestionDialog::Choice::CountAsPause
                                          ? AwayWatch::Answer::CountAsPause
                                          : AwayWatch::Answer::KeepAsWork);
    });
}

void HomePage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    FirstFrameProbe::framePainted();
}
