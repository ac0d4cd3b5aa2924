/*
 * Shows one team's time log in a text view and lets the user switch team or layout, clear, delete
 * or export it. Team and mode changes and deletion store the new state and go through _loadLog,
 * which renders the text, builds a document from it and puts that in the view. These steps are
 * coroutines, so the page can close or a newer load can start while one waits. After a wait a
 * QPointer tells whether the page still exists, and m_loadGeneration whether a load is still the
 * latest. redraw derives the tabs, buttons and mode box from the members, so it follows each state
 * change.
 */
#include "gui/screens/SettingLogPage.h"

#include "core/time/Clock.h"
#include "core/time/LocalDay.h"
#include "core/desktop/LogFileWriter.h"
#include "core/models/LogTeamNames.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogWorker.h"
#include "core/models/TimeLogger.h"
#include "core/async/Unwaited.h"
#include "core/diagnostics/ErrorZone.h"
#include "platform/IAlertBox.h"
#include "platform/Platform.h"
#include "gui/theme/MaterialColors.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/FileSaveDialog.h"
#include "gui/widgets/LongPressFilter.h"
#include "gui/widgets/MarkdownRenderer.h"
#include "gui/widgets/ProgressRing.h"
#include "gui/widgets/SettingBottomBar.h"
#include "gui/widgets/TeamTabBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <exception>

namespace {

#ifdef Q_OS_WIN
// Fixed height of the log view in pixels, ten less on Windows than elsewhere.
constexpr int kViewHeight = 350;
#else
constexpr int kViewHeight = 360;
#endif

// The disabled rule is needed because the first rule would otherwise keep its colour on a disabled
// button as well.
QPushButton* colouredButton(const QString& text, const char* objectName, QRgb colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setAccessibleName(text);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; }"
                                         "QPushButton:disabled { background-color: #424242; }")
                              .arg(MaterialColors::css(colour)));
    return button;
}

} // namespace

SettingLogPage::SettingLogPage(QWidget* parent)
    : SettingLogPage(TimeLogger::instance(), parent)
{ }

// Both ends of the period are fixed here, so each load of this page covers the same span, up to
// the moment the page was made.
SettingLogPage::SettingLogPage(TimeLogger& logger, QWidget* parent)
    : QWidget(parent)
    , m_logger(logger)
    , m_periodStart(LocalDay::startOf(QDate(2023, 1, 1)))
    , m_periodEnd(Clock::instance().now())
{
    setObjectName(QStringLiteral("SettingLogPage"));
    build();
    // A stored mode outside 1 to 3 falls back to MD_v2: 2 is kept, while 0 or 7 becomes 3.
    const int stored = SettingsApp::getLogViewMode();
    m_viewMode = stored >= kViewRaw && stored <= kViewMdV2 ? stored : kViewMdV2;
    // Runs before redraw, which hands logTeams to the tabs.
    LogTeamNames::update(m_logger);
    redraw();
    // From the event loop, so whoever made the page sees every load it announces.
    ErrorZone::singleShot(0, this, [this] { return _loadLog(); });
}

void SettingLogPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_tabs = new TeamTabBar(this);
    layout->addWidget(m_tabs);
    connect(m_tabs, &TeamTabBar::teamChosen, this, [this](const Team& team) { startUnwaited(_changeTeam(team)); });

    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("logView"));
    m_view->setAccessibleName(QStringLiteral("Log"));
    // A click on a link in the log must not make the view navigate away from the document.
    m_view->setOpenLinks(false);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setFixedHeight(kViewHeight);
    layout->addWidget(m_view);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(5, 0, 5, 0);
    m_clear = colouredButton(QStringLiteral("Clear log"), "clearLogButton", MaterialColors::orange, this);
    m_delete = colouredButton(QStringLiteral("Delete log"), "deleteLogButton", MaterialColors::red, this);
    m_export = colouredButton(QStringLiteral("Export log"), "exportLogButton", MaterialColors::blue, this);
    m_export->setMinimumWidth(90);
    // Held past a long press, the release is no click: a long press does nothing.
    new LongPressFilter(m_export);
    m_exportRing = new ProgressRing(m_export);
    m_exportRing->hide();
    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("viewModeBox"));
    m_mode->setAccessibleName(QStringLiteral("View mode"));
    m_mode->addItem(QStringLiteral("Raw"), kViewRaw);
    m_mode->addItem(QStringLiteral("MD_v1"), kViewMdV1);
    m_mode->addItem(QStringLiteral("MD_v2"), kViewMdV2);
    // The box's item data holds the mode numbers, so code looks modes up by value and does not
    // depend on the order of the items.
    for (QWidget* w : std::initializer_list<QWidget*> { m_clear, m_delete, m_export, m_mode })
        controls->addWidget(w);
    controls->addStretch(1);
    layout->addLayout(controls);
    layout->addStretch(1);

    m_bottom = new SettingBottomBar(this);
    layout->addWidget(m_bottom);

    connect(m_clear, &QPushButton::clicked, this, [this] { startUnwaited(_clickClearLog()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { startUnwaited(_clickDeleteLog()); });
    connect(m_export, &QPushButton::clicked, this, [this] { startUnwaited(_clickExportLog()); });
    // activated fires for a user's choice only, so the setCurrentIndex in redraw does not start
    // another load.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_mode->itemData(index);
        startUnwaited(_changeViewMode(value.isValid() ? value.toInt() : kViewMdV2));
    });
}

// Safe to call repeatedly, but only after build, since it uses the widgets without checking them.
void SettingLogPage::redraw()
{
    m_tabs->setTeams(m_logger.logTeams, m_selected ? m_selected->teamHash : QString());
    const bool hasTeam = m_selected.has_value();
    m_clear->setEnabled(hasTeam);
    m_delete->setEnabled(hasTeam);
    // The shown text is emptied while a load runs: nothing to export until the new one is in.
    m_export->setEnabled(hasTeam && !m_loading);
    // The ring takes the place of the caption while an export runs. It is centred by hand because
    // no layout holds it: a 20 pixel ring in a 90 pixel button goes to x = 35.
    m_export->setText(m_exporting ? QString() : QStringLiteral("Export log"));
    m_exportRing->move((m_export->width() - m_exportRing->width()) / 2,
                       (m_export->height() - m_exportRing->height()) / 2);
    m_exportRing->setVisible(m_exporting);
    const int index = m_mode->findData(m_viewMode);
    if (index != m_mode->currentIndex())
        m_mode->setCurrentIndex(index);
}

// Each call takes a new generation number, which makes earlier loads stale. If load 4 is waiting
// when a team change starts load 5, load 4 resumes, finds 4 != 5 and returns without touching the
// view or m_loading, which now belong to load 5.
QCoro::Task<> SettingLogPage::_loadLog()
{
    QPointer<SettingLogPage> self(this);
    const quint64 generation = ++m_loadGeneration;
    // With nothing chosen yet, the first team is taken. With no teams at all the text stays empty
    // and kNoStats is shown.
    if (!m_selected && !m_logger.logTeams.empty())
        m_selected = m_logger.logTeams.front();
    m_shownText.clear();
    m_loading = true;
    redraw();
    QString text;
    if (m_selected)
        text = co_await TimeLogWorker::render(m_logger, *m_selected, m_viewMode, m_periodEnd, m_periodStart);
    // The page may have closed, or a newer load started, while the worker ran.
    if (!self || generation != m_loadGeneration)
        co_return;
    const QString shown = text.isEmpty() ? kNoStats : text;
    QTextDocument* document = co_await MarkdownRenderer::build(shown);
    if (!self || generation != m_loadGeneration) {
        // No view has taken this document, so a stale load has to delete it itself.
        delete document;
        co_return;
    }
    m_shownText = shown;
    m_loading = false;
    showDocument(document);
    redraw();
    emit loaded();
}

// Takes ownership of the document by making it a child of the view. The previous one is deleted
// only after setDocument, when the view no longer uses it.
void SettingLogPage::showDocument(QTextDocument* document)
{
    // The view deletes a document it made itself; one of ours (child of the view) goes here.
    QTextDocument* previous = m_view->document();
    const bool ours = previous && previous != document && previous->parent() == m_view;
    document->setDefaultFont(m_view->font());
    document->setParent(m_view);
    m_view->setDocument(document);
    if (ours)
        delete previous;
}

QCoro::Task<> SettingLogPage::_changeTeam(Team team)
{
    // Selected and redrawn before the load, so the tabs follow the click at once.
    m_selected = team;
    redraw();
    co_await _loadLog();
}

QCoro::Task<> SettingLogPage::_changeViewMode(int mode)
{
    m_viewMode = mode;
    SettingsApp::setLogViewMode(mode);
    co_await _loadLog();
}

// Needs a selected team, which callers check first. A team named Alpha with hash abc gives: Clear
// log Alpha "abc" ?
QString SettingLogPage::dialogTitle(const QString& action) const
{
    return action + QLatin1Char(' ') + m_selected->getDisplayName() + QStringLiteral(" \"") + m_selected->teamHash
        + QStringLiteral("\" ?");
}

QCoro::Task<> SettingLogPage::_clickClearLog()
{
    if (!m_selected)
        co_return;
    QPointer<SettingLogPage> self(this);
    const QString title = dialogTitle(QStringLiteral("Clear log"));
    const bool yes = co_await ConfirmDialog::ask(this, title);
    // The page may be gone by the time the dialog is answered, so self is tested before any member
    // is used.
    if (self && yes)
        _clearStorage();
}

void SettingLogPage::_clearStorage()
{
    if (!m_selected)
        return;
    m_logger.clearLogTeam(*m_selected);
    ++m_loadGeneration; // a load still running must not fill the view again
    // The abandoned load returns before it would reset this flag, so without this line "Export
    // log" would stay disabled.
    m_loading = false;
    m_shownText.clear();
    showDocument(new QTextDocument);
    redraw();
}

QCoro::Task<> SettingLogPage::_clickDeleteLog()
{
    if (!m_selected)
        co_return;
    QPointer<SettingLogPage> self(this);
    const QString title = dialogTitle(QStringLiteral("Delete log"));
    const bool yes = co_await ConfirmDialog::ask(this, title);
    if (self && yes)
        co_await _deleteStorage();
}

QCoro::Task<> SettingLogPage::_deleteStorage()
{
    if (!m_selected)
        co_return;
    m_logger.deleteLogTeam(*m_selected);
    co_await _loadLog();
}

QCoro::Task<> SettingLogPage::_clickExportLog()
{
    // The button stays enabled during an export, so this check is what stops a second one from
    // starting.
    if (m_exporting || m_loading || !m_selected)
        co_return;
    QPointer<SettingLogPage> self(this);
    m_exporting = true;
    redraw();
    QString failure;
    try {
        co_await saveLogToFile(m_shownText);
    } catch (const std::exception& error) {
        // The error is kept as text so that the button is restored first and the alert comes
        // after. A cancelled dialog leaves it empty and shows no alert.
        failure = QString::fromStdString(error.what());
    }
    if (!self)
        co_return;
    m_exporting = false;
    redraw();
    if (!failure.isEmpty()) {
        if (IAlertBox* alert = Platform::alertBox())
            alert->show(QStringLiteral("Export log"), QStringLiteral("Error: ") + failure, {});
    }
    emit exportFinished();
}

// The text is passed by value, so a load that empties m_shownText while the dialog is open does
// not change what is written. After the wait only local values are used, not the page.
QCoro::Task<> SettingLogPage::saveLogToFile(QString text)
{
    const QString title = QStringLiteral("Save Log File");
    const QString proposed = QStringLiteral("benchly_log.md");
    const QString path = co_await FileSaveDialog::ask(this, title, proposed);
    if (path.isEmpty())
        co_return;
    LogFileWriter::save(path, text);
}
