// The statistics page: the period line, the rows, the cells, the chart and the period choices.
#include "SettingFixture.h"

#include "gui/theme/DarkTheme.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogWorker.h"
#include "core/async/Unwaited.h"
#include "gui/screens/SettingStatPage.h"
#include "gui/widgets/LineChartWidget.h"
#include "gui/widgets/LongPressFilter.h"
#include "gui/widgets/RangeCalendar.h"
#include "gui/widgets/RangePickerDialog.h"
#include "gui/widgets/StatCellWidget.h"
#include "gui/widgets/YearListWidget.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

using Span = StatCellWidget::Span;

// Checks the statistics page from recorded entries to rows, cells and chart, and then the widgets
// and dialog it uses on their own. The page tests share SetUp's two working days in March 2024;
// open() and press() start a load and wait for the page's loaded signal before anything is read.
// Settings switches decide which rows exist, and the period decides the chart's points and labels.
// The plain TEST cases need no records: they pass values straight to the text, axis, font and
// range code.
class SettingStatPageTest : public SettingFixture {
protected:
    void SetUp() override
    {
        SettingFixture::SetUp();
        // Tuesday 5 March: 7:30 of work with one pause of 1:00; Saturday 2 March: 2:00.
        write(alpha,
              { { 1, "2024-03-02 10:00" },
                { 2, "2024-03-02 12:00" },
                { 1, "2024-03-05 09:00" },
                { 2, "2024-03-05 12:00" },
                { 1, "2024-03-05 13:00" },
                { 3, "2024-03-05 17:30" } });
    }

    std::unique_ptr<SettingStatPage> open()
    {
        auto page = std::make_unique<SettingStatPage>(*logger);
        // The spy misses signals sent during construction, so the page has to report its first
        // load later, from the event loop.
        QSignalSpy loaded(page.get(), &SettingStatPage::loaded);
        EXPECT_TRUE(loaded.count() > 0 || loaded.wait(10000));
        return page;
    }

    // Clicks a button that must lead to a new load and waits for it. It does not suit a click that
    // changes nothing, such as a cancelled dialog, since no loaded signal would be expected.
    void press(SettingStatPage& page, const char* button)
    {
        QSignalSpy loaded(&page, &SettingStatPage::loaded);
        page.findChild<QPushButton*>(QLatin1String(button))->click();
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    }

    // Collects the labels in the order of the row's child widgets, which the tests take as the
    // order of the cells.
    static QStringList cellLabels(QWidget* row)
    {
        QStringList labels;
        for (auto* cell : row->findChildren<StatCellWidget*>())
            labels << cell->label();
        return labels;
    }

    const Team alpha = team("alphaHash", "Alpha");
};

TEST_F(SettingStatPageTest, FirstOpeningShowsTheLastSevenDays)
{
    auto page = open();
    // Days are counted as the distance between the two dates, so 1 to 8 March is 7 days, while the
    // chart has a point for both ends and therefore 8 points.
    EXPECT_EQ(page->periodText(), QStringLiteral("Period from 1 March to 8 March (7 days)"));
    auto* line = page->findChild<QLabel*>(QStringLiteral("periodLine"));
    // periodText() gives plain text, whereas the label holds rich text with the dates coloured.
    EXPECT_TRUE(line->text().contains(QStringLiteral("color:#69f0ae;\">1 March</span>")));
    auto* chart = page->findChild<LineChartWidget*>(QStringLiteral("lineChart"));
    ASSERT_NE(chart, nullptr);
    const LineChartWidget::Data& data = chart->data();
    ASSERT_EQ(data.workPoints.size(), 8u);
    EXPECT_EQ(data.dates.front(), QDate(2024, 3, 1));
    // The x value is the number of days since the first date: 2 March is 1 and 5 March is 4. The y
    // value is in hours, so 7:30 becomes 7.5.
    EXPECT_EQ(data.workPoints[1], QPointF(1, 2.0)); // Saturday 2 March
    EXPECT_EQ(data.workPoints[4], QPointF(4, 7.5));
    EXPECT_EQ(data.pausePoints[4], QPointF(4, 1.0));
    // The longest day, 7.5 hours, is rounded up to the next even hour.
    EXPECT_EQ(data.top, 8);
    EXPECT_EQ(data.leftStep, 1);
    EXPECT_EQ(chart->lineChartWork().points.size(), 8u);
    EXPECT_EQ(chart->lineChartWork().pen.color(), QColor(0x4c, 0xaf, 0x50));
    EXPECT_EQ(chart->lineChartPause().pen.color(), QColor(0xff, 0x98, 0x00));

    auto* totals = page->findChild<QWidget*>(QStringLiteral("totalsRow"));
    ASSERT_NE(totals, nullptr);
    const auto cells = totals->findChildren<StatCellWidget*>();
    ASSERT_EQ(cells.size(), 4);
    // The sum of both days: 2:00 on 2 March and 7:30 on 5 March.
    EXPECT_EQ(cells[0]->value(), QStringLiteral(" 9h 30m"));
    EXPECT_EQ(cells[1]->value(), QStringLiteral("2"));
    EXPECT_EQ(cells[2]->value(), QStringLiteral("1"));
    // The fourth cell exists without a label, so the totals row has as many cells as the average
    // row.
    EXPECT_EQ(cells[3]->label(), QString());
    auto* average = page->findChild<QWidget*>(QStringLiteral("averageRow"));
    ASSERT_NE(average, nullptr);
    // Average start over average end. The starts 10:00 and 9:00 give 9:30; the ends 12:00 and
    // 17:30 give 14:45.
    EXPECT_EQ(average->findChildren<StatCellWidget*>()[3]->value(), QStringLiteral(" 9h 30m\n14h 45m"));
}

TEST_F(SettingStatPageTest, TheThreeSwitchesDecideTheRows)
{
    struct Case {
        bool average, median, truncated;
    };
    // The mixed case has only the median on, so a row tied to the wrong switch would show up.
    for (const Case c : { Case { true, true, true }, Case { false, true, false }, Case { false, false, false } }) {
        SettingsApp::setIsShowStatsAverage(c.average);
        SettingsApp::setIsShowStatsMedian(c.median);
        SettingsApp::setIsShowStatsAverageTruncated(c.truncated);
        auto page = open();
        // The totals and the chart do not depend on the switches and must be there even with all
        // three off.
        EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("totalsRow")), nullptr);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("averageRow")) != nullptr, c.average);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("medianRow")) != nullptr, c.median);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("truncatedRow")) != nullptr, c.truncated);
        EXPECT_NE(page->findChild<LineChartWidget*>(QStringLiteral("lineChart")), nullptr);
    }
    // The last case left all switches off, so the median is turned on again before its labels are
    // read.
    SettingsApp::setIsShowStatsMedian(true);
    auto page = open();
    EXPECT_EQ(cellLabels(page->findChild<QWidget*>(QStringLiteral("medianRow"))),
              (QStringList { QStringLiteral("Median working time"), QStringLiteral("Median pause time"),
                             QStringLiteral("Median number of pauses"), QStringLiteral("Median I usually work") }));
}

TEST_F(SettingStatPageTest, ShowingThePageAgainFollowsTheSwitches)
{
    struct Step {
        bool average, median, truncated;
    };
    SettingsApp::setIsShowStatsAverage(false);
    SettingsApp::setIsShowStatsMedian(false);
    SettingsApp::setIsShowStatsAverageTruncated(false);
    // All switches are off here, so the rows expected below can come only from showing the page
    // again.
    auto page = open();
    // As switched on the general page while this page is out of view, then shown again.
    for (const Step step : { Step { false, false, false }, Step { true, false, false }, Step { true, true, true },
                             Step { false, true, false } }) {
        page->hide();
        SettingsApp::setIsShowStatsAverage(step.average);
        SettingsApp::setIsShowStatsMedian(step.median);
        SettingsApp::setIsShowStatsAverageTruncated(step.truncated);
        page->show();
        // Nothing is waited for after show(), so the rows must already match the switches when it
        // returns.
        EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("totalsRow")), nullptr);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("averageRow")) != nullptr, step.average);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("medianRow")) != nullptr, step.median);
        EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("truncatedRow")) != nullptr, step.truncated);
        // Exactly one chart: if showing the page built a new one and kept the old one as a child,
        // this would find two.
        EXPECT_EQ(page->findChildren<LineChartWidget*>().size(), 1);
    }
}

TEST_F(SettingStatPageTest, ATeamWithoutEntriesInThePeriodShowsNoData)
{
    // These entries lie in May 2023, outside the default period, so the team has records but none
    // to show.
    write(team("empty", "Empty"), { { 1, "2023-05-01 09:00" }, { 2, "2023-05-01 10:00" } });
    auto page = open();
    // A second spy, attached after open(), so that only the load for the new team counts.
    QSignalSpy loaded(page.get(), &SettingStatPage::loaded);
    startUnwaited(page->_changeTeam(team("empty", "Empty")));
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    EXPECT_NE(page->findChild<QLabel*>(QStringLiteral("noDataLabel")), nullptr);
    EXPECT_EQ(page->findChild<LineChartWidget*>(QStringLiteral("lineChart")), nullptr);
}

TEST_F(SettingStatPageTest, PresetsCoverTheirDaysAndLongPeriodsLabelDaysWithTheMonth)
{
    auto page = open();
    press(*page, "preset30Button");
    // 2024 is a leap year: 7 to 29 February is 22 days and 8 more lead to 8 March, 30 in all. With
    // both ends charted that makes 31 points.
    EXPECT_EQ(page->periodText(), QStringLiteral("Period from 7 February to 8 March (30 days)"));
    auto* chart = page->findChild<LineChartWidget*>(QStringLiteral("lineChart"));
    ASSERT_EQ(chart->data().workPoints.size(), 31u);
    EXPECT_EQ(chart->data().bottomPattern, QStringLiteral("d.MM"));
    EXPECT_EQ(chart->data().bottomStep, 3);
    const auto bottom = LineChartWidget::bottomTitleWidgets(chart->data());
    // The labels are keyed by day index. With a step of 3, index 0 is 7 February, index 3 is 10
    // February, and index 1 has no entry.
    EXPECT_EQ(bottom.at(0), QStringLiteral("7.02"));
    EXPECT_EQ(bottom.at(3), QStringLiteral("10.02"));
    EXPECT_EQ(bottom.count(1), 0u);

    press(*page, "preset180Button");
    EXPECT_EQ(page->periodDays(), 180);
    // The chart is looked up again instead of reusing the pointer from above, which may not
    // outlive the reload.
    EXPECT_EQ(page->findChild<LineChartWidget*>(QStringLiteral("lineChart"))->data().workPoints.size(), 181u);
}

TEST_F(SettingStatPageTest, ALongPressOnAPresetDoesNothing)
{
    auto page = open();
    page->show();
    auto* preset = page->findChild<QPushButton*>(QStringLiteral("preset30Button"));
    QSignalSpy clicked(preset, &QPushButton::clicked);
    // Released after the long-press time, and held until the long press is reported, moving.
    pressLong(preset);
    // The spy listens to the filter installed on the button, so the release can be timed after the
    // long press has been reported.
    QSignalSpy longPressed(preset->findChild<LongPressFilter*>(), &LongPressFilter::longPressed);
    QTest::mousePress(preset, Qt::LeftButton);
    ASSERT_TRUE(longPressed.wait(2000));
    // A small move that stays inside the button, where a release would normally count as a click.
    QTest::mouseMove(preset, preset->rect().center() + QPoint(2, 1));
    QTest::mouseRelease(preset, Qt::LeftButton);
    // Lets queued events run first, so a late click would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(page->periodDays(), 7);
    // A tap still sets the period.
    press(*page, "preset30Button");
    EXPECT_EQ(page->periodDays(), 30);
}

TEST_F(SettingStatPageTest, ChangePeriodTakesTheRangeAndAFirstDayAloneIsOneDay)
{
    // These entries are added to those from SetUp, which the first two ranges below still rely on.
    // Each new day has one hour of work.
    write(
        alpha,
        { { 1, "2024-04-02 09:00" }, { 2, "2024-04-02 10:00" }, { 1, "2024-10-30 09:00" }, { 2, "2024-10-30 10:00" } });
    auto page = open();
    RangePickerDialog::setNextAnswer(RangePickerDialog::Range { QDate(2024, 3, 5), QDate(2024, 3, 6) });
    press(*page, "changePeriodButton");
    // The dialog opens with the period shown until then, here the default week.
    EXPECT_EQ(RangePickerDialog::lastInitial(), (RangePickerDialog::Range { QDate(2024, 3, 1), QDate(2024, 3, 8) }));
    EXPECT_EQ(page->periodText(), QStringLiteral("Period from 5 March to 6 March (1 days)"));
    // Only 5 March has entries in this range; 6 March is empty.
    EXPECT_EQ(page->statistics()->totalWorkDays, 1);

    // With no last day the first one is used for both ends. The distance is 0 days, yet the whole
    // day counts, as the two hours of 2 March show.
    RangePickerDialog::setNextAnswer(RangePickerDialog::Range { QDate(2024, 3, 2), std::nullopt });
    press(*page, "changePeriodButton");
    EXPECT_EQ(page->periodText(), QStringLiteral("Period from 2 March to 2 March (0 days)"));
    EXPECT_EQ(page->statistics()->totalWork, std::chrono::hours(2));

    // Over the spring change a week of calendar days is still 7 days, charted as 8 days; over
    // the autumn change no day comes twice.
    struct Week {
        QDate first, last;
    };
    // The weeks enclose 31 March and 27 October 2024, when European clocks change. There such a
    // week lasts 167 or 169 hours, so dividing hours by 24 would not give exactly 7.
    for (const Week week :
         { Week { QDate(2024, 3, 27), QDate(2024, 4, 3) }, Week { QDate(2024, 10, 24), QDate(2024, 10, 31) } }) {
        RangePickerDialog::setNextAnswer(RangePickerDialog::Range { week.first, week.last });
        press(*page, "changePeriodButton");
        EXPECT_EQ(page->periodDays(), 7) << qPrintable(week.first.toString());
        auto* chart = page->findChild<LineChartWidget*>(QStringLiteral("lineChart"));
        ASSERT_NE(chart, nullptr);
        std::vector<QDate> days;
        // Steps by calendar date, not by 24 hours, so the expected list has each date once
        // whatever the clocks do.
        for (QDate day = week.first; day <= week.last; day = day.addDays(1))
            days.push_back(day);
        EXPECT_EQ(chart->data().dates, days);
        EXPECT_EQ(chart->data().workPoints.size(), 8u);
        // Index 6 is 2 April in the first week and 30 October in the second, the days with one
        // hour of work.
        EXPECT_EQ(chart->data().workPoints[6], QPointF(6, 1.0)) << "the day before the last";
    }

    // A cancelled dialog changes nothing.
    RangePickerDialog::setNextAnswer(std::nullopt);
    // Clicked directly because press() would wait for a load that a cancelled choice does not
    // start.
    page->findChild<QPushButton*>(QStringLiteral("changePeriodButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->periodDays(), 7);
}

TEST_F(SettingStatPageTest, APageClosedWhileItsStatisticsAreComputedIsLeftAlone)
{
    closeWhileComputing([this] { return std::make_unique<SettingStatPage>(*logger); });
}

TEST(StatCellText, DigitsLargeUnitsSmallLinesKept)
{
    const QColor white(Qt::white);
    const QColor grey(0xbd, 0xbd, 0xbd);
    // The leading space is dropped, and each unit carries a trailing space that separates it from
    // the next number.
    EXPECT_EQ(StatCellWidget::buildTextSpans(QStringLiteral(" 7h 05m")),
              (std::vector<Span> { { QStringLiteral("7"), 28, white },
                                   { QStringLiteral("h "), 26, grey },
                                   { QStringLiteral("05"), 28, white },
                                   { QStringLiteral("m "), 26, grey } }));
    EXPECT_EQ(StatCellWidget::buildTextSpans(QStringLiteral("12")),
              (std::vector<Span> { { QStringLiteral("12"), 28, white } }));
    const auto twoLines = StatCellWidget::buildTextSpans(QStringLiteral(" 9h 00m\n17h 30m"));
    // Four spans for each line and one for the break between them make nine, so the break is at
    // index 4 and the second line starts at index 5.
    ASSERT_EQ(twoLines.size(), 9u);
    EXPECT_EQ(twoLines[4].pointSize, 0) << "a line break between the lines";
    EXPECT_EQ(twoLines[5].text, QStringLiteral("17"));
}

TEST(StatCellText, LabelsColourTheirKindOfFigure)
{
    const QColor grey(0xbd, 0xbd, 0xbd);
    struct Case {
        const char* label;
        std::vector<Span> spans;
    };
    // Only a leading Average, Median or Truncated gets its own colour; the rest stays grey. A
    // total has no such word and remains a single span.
    const Case cases[] = {
        { "Average pause time", { { "Average", 10, QColor(0xff, 0xeb, 0x3b) }, { " pause time", 10, grey } } },
        { "Median I usually work", { { "Median", 10, QColor(0x4c, 0xaf, 0x50) }, { " I usually work", 10, grey } } },
        { "Truncated mean of pauses",
          { { "Truncated", 10, QColor(0x21, 0x96, 0xf3) }, { " mean of pauses", 10, grey } } },
        { "Total working time", { { "Total working time", 10, grey } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatCellWidget::labelSpans(QString::fromLatin1(c.label)), c.spans) << c.label;
}

TEST(LineChartAxes, TopAndLabelStepsFollowTheLongestDay)
{
    struct Case {
        double hours;
        double top;
        int leftStep;
    };
    const QDateTime start(QDate(2024, 3, 4), QTime(12, 0));
    // The top is the next even hour, so 8.2 goes to 10 and 13.2 to 14, where the labels go in
    // steps of 2. A day without work gives an axis of height 0 with a step of 1.
    for (const Case c : { Case { 7.5, 8, 1 }, Case { 13.2, 14, 2 }, Case { 8.2, 10, 1 }, Case { 0, 0, 1 } }) {
        TimeStatDay day(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
        // The hours become whole minutes, for example 7.5 becomes 450; any fraction of a minute is
        // cut off.
        day.work = std::chrono::minutes(qint64(c.hours * 60));
        // The end of the period is passed before its start.
        const LineChartWidget::Data data = LineChartWidget::compute(start.addDays(6), start, { day });
        EXPECT_EQ(data.top, c.top) << c.hours;
        EXPECT_EQ(data.leftStep, c.leftStep) << c.hours;
        EXPECT_EQ(data.bottomPattern, QStringLiteral("d"));
        const auto left = LineChartWidget::leftTitleWidgets(data);
        EXPECT_EQ(left.begin()->second, QStringLiteral("0h"));
        // The last label must sit exactly on the top of the axis. For the empty day, first and
        // last are the same "0h" label.
        EXPECT_EQ(left.rbegin()->first, int(c.top)) << c.hours;
    }
}

TEST(LineChartAxes, LeftLabelsAreDrawnWholeInTheBoardsFont)
{
    // addApplicationFont() returns -1 on failure; without the font, the measurements below would
    // be made with a substitute.
    ASSERT_GE(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf")), 0);
    const QFont previous = QApplication::font();
    // The application font is shared by all tests in the process, so it is put back even when an
    // ASSERT ends this one early.
    const auto restore = qScopeGuard([&previous] { QApplication::setFont(previous); });
    QApplication::setFont(QFont(QString::fromLatin1(DarkTheme::fontFamily), 10));

    const QDateTime start(QDate(2024, 3, 4), QTime(12, 0));
    TimeStatDay day(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    day.work = std::chrono::minutes(8 * 60 + 10); // axis to 10 hours
    LineChartWidget chart(start.addDays(7), start, { day });
    chart.show();
    const QStringList expected { QStringLiteral("0h"), QStringLiteral("1h"), QStringLiteral("2h"), QStringLiteral("3h"),
                                 QStringLiteral("4h"), QStringLiteral("5h"), QStringLiteral("6h"), QStringLiteral("7h"),
                                 QStringLiteral("8h"), QStringLiteral("9h"), QStringLiteral("10h") };
    // The label rectangles are known only after the widget has painted, so the test waits for the
    // first paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chart.drawnLeftLabels().empty(); }));
    // Each label's rectangle holds its whole text in the board's font, inside the widget.
    EXPECT_EQ(chart.font().family(), QString::fromLatin1(DarkTheme::fontFamily));
    // Measured with the same font the chart is expected to draw with; other metrics would make the
    // size checks meaningless.
    const QFontMetricsF metrics(QApplication::font());
    for (const auto* labels : { &chart.drawnLeftLabels(), &chart.drawnBottomLabels() }) {
        for (const LineChartWidget::DrawnLabel& label : *labels) {
            EXPECT_GE(label.rect.width(), metrics.horizontalAdvance(label.text)) << qPrintable(label.text);
            EXPECT_GE(label.rect.height(), metrics.height()) << qPrintable(label.text);
            EXPECT_TRUE(QRectF(chart.rect()).contains(label.rect)) << qPrintable(label.text);
        }
    }
    QStringList drawn;
    for (const LineChartWidget::DrawnLabel& label : chart.drawnLeftLabels())
        drawn << label.text;
    // Both lists are sorted as text, which puts "10h" before "1h", so the order of drawing does
    // not matter.
    drawn.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(drawn, sorted);
}

TEST(RangePicker, MarksDotDaysAndTheCurrentYear)
{
    for (int day = 1; day <= 31; ++day) {
        // The dots fall on multiples of 3 that are not multiples of 9, so 9, 18 and 27 have none.
        const bool expected = day == 3 || day == 6 || day == 12 || day == 15 || day == 21 || day == 24 || day == 30;
        EXPECT_EQ(RangeCalendar::hasDot(QDate(2024, 3, day)), expected) << day;
    }
    RangePickerDialog dialog(QDate(2024, 3, 1), QDate(2024, 3, 8), QDate(2024, 3, 8));
    EXPECT_TRUE(dialog.years()->isMarked(2024));
    EXPECT_FALSE(dialog.years()->isMarked(2023));
    // First click starts a range, the second (earlier) day closes it, swapped.
    RangeCalendar* calendar = dialog.calendar();
    // The first click discards the initial range of 1 to 8 March and leaves the end open.
    emit calendar->clicked(QDate(2024, 3, 20));
    EXPECT_EQ(dialog.range(), (RangePickerDialog::Range { QDate(2024, 3, 20), std::nullopt }));
    // The 10th lies before the 20th already chosen, so the two change places and the range still
    // runs forward.
    emit calendar->clicked(QDate(2024, 3, 10));
    EXPECT_EQ(dialog.range(), (RangePickerDialog::Range { QDate(2024, 3, 10), QDate(2024, 3, 20) }));
    EXPECT_TRUE(calendar->isInRange(QDate(2024, 3, 15)));
}

} // namespace
