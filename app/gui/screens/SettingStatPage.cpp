/*
 * Shows one team's working-time statistics for the span between m_start and m_end. A change of
 * team or period first stores the new choice, then calls redraw() for the tabs and the period
 * line, and then awaits _loadLog(), which has TimeLogWorker compute the figures and
 * rebuildFigures() replace the widget below the period line. Until that load ends, the old figures
 * stay under the new period. Loads may overlap, so m_loadGeneration lets just the newest one show
 * its result.
 */
#include "gui/screens/SettingStatPage.h"

#include "core/time/Clock.h"
#include "core/Helpers/DurationHelper.h"
#include "core/time/LocalDay.h"
#include "core/time/LocalOffsetCache.h"
#include "core/models/LogTeamNames.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogWorker.h"
#include "core/models/TimeLogger.h"
#include "core/async/Unwaited.h"
#include "core/diagnostics/ErrorZone.h"
#include "gui/theme/MaterialColors.h"
#include "gui/widgets/LineChartWidget.h"
#include "gui/widgets/LongPressFilter.h"
#include "gui/widgets/RangePickerDialog.h"
#include "gui/widgets/SettingBottomBar.h"
#include "gui/widgets/SettingScrollArea.h"
#include "gui/widgets/StatCellWidget.h"
#include "gui/widgets/TeamTabBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

#ifdef Q_OS_WIN
constexpr int kAreaHeight = 350;
#else
constexpr int kAreaHeight = 360;
#endif
// The LL suffix makes products with a day count 64-bit: 180 days are 15,552,000,000 ms, which
// would overflow a 32-bit int.
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;

QString hhmm(std::chrono::milliseconds duration)
{
    return DurationHelper::DurationFormat(duration, QStringLiteral("hhmm"));
}

// The fixed English locale keeps the month name in the language of the rest of the page, whatever
// the system locale is. The date is taken after conversion to local time, so a moment close to
// midnight gets the local day, as in "4 March".
QString dayMonth(const QDateTime& moment)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(LocalOffsetCache::local(moment).date(), QStringLiteral("d MMMM"));
}

// Each cell gets stretch 1, so the cells share the width equally and rows with the same number of
// cells line up in columns.
QWidget* cellRow(const char* objectName, const std::vector<std::pair<QString, QString>>& cells, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QLatin1String(objectName));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [label, value] : cells)
        layout->addWidget(new StatCellWidget(label, value, row), 1);
    return row;
}

} // namespace

SettingStatPage::SettingStatPage(QWidget* parent)
    : SettingStatPage(TimeLogger::instance(), parent)
{ }

// The order matters: build() creates the widgets that redraw() writes to, and redraw() also needs
// both ends of the period. The first period is the last seven times 24 hours up to now, not seven
// calendar days from midnight. m_figures stays null until the first load has ended.
SettingStatPage::SettingStatPage(TimeLogger& logger, QWidget* parent)
    : QWidget(parent)
    , m_logger(logger)
{
    setObjectName(QStringLiteral("SettingStatPage"));
    m_end = Clock::instance().now();
    m_start = m_end.addMSecs(-7 * kDayMs);
    build();
    LogTeamNames::update(m_logger);
    redraw();
    // From the event loop, so whoever made the page sees every load it announces.
    ErrorZone::singleShot(0, this, [this] { return _loadLog(); });
}

void SettingStatPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_tabs = new TeamTabBar(this);
    layout->addWidget(m_tabs);
    connect(m_tabs, &TeamTabBar::teamChosen, this, [this](const Team& team) { startUnwaited(_changeTeam(team)); });

    m_scroll = new SettingScrollArea(QStringLiteral("statArea"), QSize(700, kAreaHeight), this);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(QStringLiteral("statContent"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(10, 6, 10, 6);
    // The period line is item 0 of this layout and the stretch item 1. rebuildFigures() inserts at
    // index 1 and relies on this order, so a widget added above the stretch here would shift the
    // figures.
    m_period = new QLabel(content);
    m_period->setObjectName(QStringLiteral("periodLine"));
    m_period->setTextFormat(Qt::RichText);
    QFont font = m_period->font();
    font.setPointSize(18);
    m_period->setFont(font);
    m_contentLayout->addWidget(m_period);
    m_contentLayout->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll);

    m_bottom = new SettingBottomBar(this);
    auto* change = new QPushButton(QStringLiteral("Change period"), m_bottom);
    change->setObjectName(QStringLiteral("changePeriodButton"));
    change->setAccessibleName(change->text());
    QFont changeFont = change->font();
    changeFont.setPointSize(14);
    change->setFont(changeFont);
    change->setStyleSheet(QStringLiteral("QPushButton { background: transparent; padding: 0 6px; }"));
    m_bottom->addLeft(change);
    connect(change, &QPushButton::clicked, this, [this] { startUnwaited(getConfigCalendarDatePicker()); });
    // Each pass makes one button, for example "7d" named "preset7Button". The click handler
    // captures days by value because the loop variable is gone by the time of a click.
    for (int days : { 7, 30, 90, 180 }) {
        const QString text = QString::number(days) + QLatin1Char('d');
        auto* preset = new QPushButton(text, m_bottom);
        preset->setObjectName(QStringLiteral("preset%1Button").arg(days));
        preset->setAccessibleName(text);
        preset->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; padding: 2px 10px; }")
                                  .arg(MaterialColors::css(MaterialColors::blue)));
        m_bottom->addLeft(preset);
        // Held past a long press, the release is no click: a long press does nothing.
        new LongPressFilter(preset);
        connect(preset, &QPushButton::clicked, this, [this, days] { startUnwaited(_setPreset(days)); });
    }
    layout->addStretch(1);
    layout->addWidget(m_bottom);
}

// Worked example: seven calendar days that lose an hour to daylight saving last 167 hours, and 167
// / 24 = 6.96 rounds to 7, where cutting off the fraction would give 6.
int SettingStatPage::periodDays() const
{
    // Whole days; a period between two local midnights over a daylight-saving change is 23 or 25
    // hours short of or past whole days, which rounding keeps at the calendar count.
    return int(std::llround(double(m_start.msecsTo(m_end)) / double(kDayMs)));
}

QString SettingStatPage::periodText() const
{
    return QStringLiteral("Period from %1 to %2 (%3 days)").arg(dayMonth(m_start), dayMonth(m_end)).arg(periodDays());
}

void SettingStatPage::redraw()
{
    // With no team selected yet the tab bar gets an empty hash. _loadLog() calls redraw() again
    // after it has picked the first team, which then marks that tab.
    m_tabs->setTeams(m_logger.logTeams, m_selected ? m_selected->teamHash : QString());
    const QString accent = QStringLiteral("<span style=\"color:#69f0ae;\">%1</span>");
    // The two dates go in through one arg() call and the day count through a second, which fills
    // the remaining %3. The dates are escaped because the label renders rich text.
    m_period->setText(
        QStringLiteral("Period from %1 to %2 (%3 days)")
            .arg(accent.arg(dayMonth(m_start).toHtmlEscaped()), accent.arg(dayMonth(m_end).toHtmlEscaped()))
            .arg(periodDays()));
    // The label's own text contains span tags, so the accessible name is set to the plain wording
    // instead.
    m_period->setAccessibleName(periodText());
}

// Rebuilds from the statistics kept in m_stat, so a changed "Show ... stats" setting takes effect
// without another run of the worker.
void SettingStatPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the first load there is nothing to rebuild; the load draws the figures itself.
    if (m_figures)
        rebuildFigures();
}

// Replaces the whole figures widget instead of updating cells, since the set of rows depends on
// the settings. The old widget is deleted at once together with its rows and chart, and the
// pointer is cleared so that it never dangles. An empty m_stat gives the "No data" label.
void SettingStatPage::rebuildFigures()
{
    if (m_figures) {
        m_contentLayout->removeWidget(m_figures);
        delete m_figures;
        m_figures = nullptr;
    }
    QWidget* content = m_scroll->widget();
    if (!m_stat) {
        auto* none = new QLabel(QStringLiteral("No data"), content);
        none->setObjectName(QStringLiteral("noDataLabel"));
        QFont font = none->font();
        font.setPointSize(18);
        none->setFont(font);
        m_figures = none;
    } else {
        const TimeStatBatch& s = *m_stat;
        m_figures = new QWidget(content);
        m_figures->setObjectName(QStringLiteral("statFigures"));
        auto* layout = new QVBoxLayout(m_figures);
        layout->setContentsMargins(0, 0, 0, 0);
        // The empty fourth cell keeps this row's columns in line with the four-cell rows below.
        layout->addWidget(
            cellRow("totalsRow",
                    { { QStringLiteral("Total working time"), hhmm(s.totalWork) },
                      { QStringLiteral("Total working day"), QString::number(s.totalWorkDays) },
                      { QStringLiteral("Number of working days off"), QString::number(s.totalWorkDaysOff) },
                      { QString(), QString() } },
                    m_figures));
        if (SettingsApp::getIsShowStatsAverage()) {
            layout->addWidget(
                cellRow("averageRow",
                        { { QStringLiteral("Average working time"), hhmm(s.averageWork) },
                          { QStringLiteral("Average pause time"), hhmm(s.averagePause) },
                          { QStringLiteral("Average number of pauses"), QString::number(s.averagePauseCount) },
                          { QStringLiteral("Average I usually work"),
                            hhmm(s.averageWorkStart) + u'\n' + hhmm(s.averageWorkFinish) } },
                        m_figures));
        }
        if (SettingsApp::getIsShowStatsMedian()) {
            layout->addWidget(
                cellRow("medianRow",
                        { { QStringLiteral("Median working time"), hhmm(s.medianWork) },
                          { QStringLiteral("Median pause time"), hhmm(s.medianPause) },
                          { QStringLiteral("Median number of pauses"), QString::number(s.medianPauseCount) },
                          { QStringLiteral("Median I usually work"),
                            hhmm(s.medianWorkStart) + u'\n' + hhmm(s.medianWorkFinish) } },
                        m_figures));
        }
        if (SettingsApp::getIsShowStatsAverageTruncated()) {
            layout->addWidget(
                cellRow("truncatedRow",
                        { { QStringLiteral("Truncated mean working time"), hhmm(s.averageTruncatedWork) },
                          { QStringLiteral("Truncated mean pause time"), hhmm(s.averageTruncatedPause) },
                          { QStringLiteral("Truncated mean of pauses"), QString::number(s.averageTruncatedPauseCount) },
                          { QStringLiteral("Truncated I usually work"),
                            hhmm(s.averageTruncatedWorkStart) + u'\n' + hhmm(s.averageTruncatedWorkFinish) } },
                        m_figures));
        }
        // The chart takes the end of the period before its start, the same order as
        // TimeLogWorker::stat().
        layout->addWidget(new LineChartWidget(m_end, m_start, s.statByDay, m_figures), 0, Qt::AlignHCenter);
    }
    // Index 1 lies between the period line and the stretch, which keeps the figures at the top of
    // the scroll area.
    m_contentLayout->insertWidget(1, m_figures);
}

// Example of overlapping loads: pressing "30d" while the load for "7d" runs raises
// m_loadGeneration from 2 to 3. When the first load resumes, its own 2 no longer matches and it
// ends without drawing or emitting loaded(). The test of self must stand before the comparison,
// because m_loadGeneration is itself a member of the page.
QCoro::Task<> SettingStatPage::_loadLog()
{
    QPointer<SettingStatPage> self(this);
    const quint64 generation = ++m_loadGeneration;
    // A team is picked here just when none is selected, so a later load keeps the user's choice.
    if (!m_selected && !m_logger.logTeams.empty())
        m_selected = m_logger.logTeams.front();
    // Stays empty when there is no team to ask for, which rebuildFigures() shows as "No data".
    std::optional<TimeStatBatch> stat;
    if (m_selected)
        stat = co_await TimeLogWorker::stat(m_logger, *m_selected, m_end, m_start);
    // The page may have closed, or a newer load started, while the worker ran.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_stat = std::move(stat);
    redraw();
    rebuildFigures();
    emit loaded();
}

// The team is taken by value, so the coroutine holds its own copy across the wait. Nothing touches
// the page after the co_await, so no QPointer is needed here; _loadLog() does its own check.
QCoro::Task<> SettingStatPage::_changeTeam(Team team)
{
    m_selected = team;
    redraw();
    co_await _loadLog();
}

QCoro::Task<> SettingStatPage::_setPreset(int days)
{
    // The clock is read again, so a preset ends at the moment of the press and not at the end of
    // the previous period.
    m_end = Clock::instance().now();
    m_start = m_end.addMSecs(-days * kDayMs);
    redraw();
    co_await _loadLog();
}

QCoro::Task<> SettingStatPage::getConfigCalendarDatePicker()
{
    QPointer<SettingStatPage> self(this);
    // The picker works on calendar days, so the three moments are turned into local dates first.
    const QDate today = LocalOffsetCache::localDate(Clock::instance().now().toMSecsSinceEpoch());
    const QDate first = LocalOffsetCache::localDate(m_start.toMSecsSinceEpoch());
    const QDate last = LocalOffsetCache::localDate(m_end.toMSecsSinceEpoch());
    const std::optional<RangePickerDialog::Range> range = co_await RangePickerDialog::pick(this, first, last, today);
    if (!self || !range || !range->first.isValid())
        co_return;
    // Only the first day chosen: a period of that one day.
    m_start = LocalDay::startOf(range->first);
    // Both ends are starts of local days: 1 March to 8 March runs from midnight to midnight and
    // counts as 7 days.
    m_end = LocalDay::startOf(range->last.value_or(range->first));
    redraw();
    co_await _loadLog();
}
