#include "widgets/LineChartWidget.h"

#include "time/LocalOffsetCache.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QHash>
#include <QLineSeries>
#include <QLocale>
#include <QVBoxLayout>
#include <QValueAxis>

#include <chrono>
#include <cmath>

namespace {

double hoursOf(std::chrono::milliseconds duration)
{
    return double(std::chrono::duration_cast<std::chrono::minutes>(duration).count()) / 60.0;
}

const QColor kWorkColour(0x4c, 0xaf, 0x50);
const QColor kPauseColour(0xff, 0x98, 0x00);

} // namespace

LineChartWidget::Data LineChartWidget::compute(const QDateTime& end, const QDateTime& start,
                                               const std::vector<TimeStatDay>& statByDay)
{
    QHash<qint64, const TimeStatDay*> byDate;
    for (const TimeStatDay& day : statByDay)
        byDate.insert(LocalOffsetCache::local(day.date).date().toJulianDay(), &day);

    Data data;
    // One point per calendar day from the start's day to the end's, the days the statistics
    // cover: a 23- or 25-hour day is one step like any other.
    const QDate lastDate = LocalOffsetCache::local(end).date();
    qint64 index = 0;
    for (QDate date = LocalOffsetCache::local(start).date(); date <= lastDate; date = date.addDays(1), ++index) {
        double work = 0;
        double pause = 0;
        if (const TimeStatDay* day = byDate.value(date.toJulianDay())) {
            work = hoursOf(day->work);
            pause = hoursOf(day->pause);
        }
        data.top = std::max({ data.top, work, pause });
        data.workPoints.emplace_back(double(index), work);
        data.pausePoints.emplace_back(double(index), pause);
        data.dates.push_back(date);
    }
    data.top = std::ceil(data.top);
    if (std::fmod(data.top, 2.0) != 0)
        data.top += 1;
    data.leftStep = std::max(1, int(std::ceil(data.top / 10.0)));
    data.bottomStep = std::max<int>(1, int(data.workPoints.size() / 10));
    data.bottomPattern = data.workPoints.size() > 30 ? QStringLiteral("d.MM") : QStringLiteral("d");
    return data;
}

std::map<int, QString> LineChartWidget::leftTitleWidgets(const Data& data)
{
    std::map<int, QString> labels;
    for (int value = 0; value <= int(data.top); value += data.leftStep)
        labels[value] = QString::number(value) + QLatin1Char('h');
    return labels;
}

std::map<int, QString> LineChartWidget::bottomTitleWidgets(const Data& data)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    std::map<int, QString> labels;
    for (int index = 0; index < int(data.dates.size()); index += data.bottomStep)
        labels[index] = english.toString(data.dates[std::size_t(index)], data.bottomPattern);
    return labels;
}

LineChartWidget::LineChartWidget(const QDateTime& end, const QDateTime& start,
                                 const std::vector<TimeStatDay>& statByDay, QWidget* parent)
    : QWidget(parent)
    , m_data(compute(end, start, statByDay))
    , m_view(new QChartView(this))
{
    setObjectName(QStringLiteral("lineChart"));
    setAccessibleName(QStringLiteral("Work and pause hours per day"));
    setFixedSize(670, 330);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 8, 8, 0));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(250);
    chart->setAnimationEasingCurve(QEasingCurve(QEasingCurve::Linear));

    auto* work = m_work = new QLineSeries(chart);
    work->setObjectName(QStringLiteral("lineChartWork"));
    auto* pause = m_pause = new QLineSeries(chart);
    pause->setObjectName(QStringLiteral("lineChartPause"));
    for (const QPointF& point : m_data.workPoints)
        work->append(point);
    for (const QPointF& point : m_data.pausePoints)
        pause->append(point);
    work->setPen(QPen(kWorkColour, 2));
    pause->setPen(QPen(kPauseColour, 2));
    chart->addSeries(work);
    chart->addSeries(pause);

    const QColor labelColour(0xbd, 0xbd, 0xbd);
    const QColor gridColour(0xff, 0xff, 0xff, 0x30);

    // The labels of leftTitleWidgets: every multiple of the step as "<n>h". On a value axis, since a
    // category axis elides all of them to "..." in the board's font once one is "10h".
    auto* left = new QValueAxis;
    left->setTickType(QValueAxis::TicksDynamic);
    left->setTickAnchor(0);
    left->setTickInterval(m_data.leftStep);
    left->setLabelFormat(QStringLiteral("%dh"));
    left->setMinorTickCount(0);
    left->setRange(0, std::max(m_data.top, double(m_data.leftStep)));
    left->setLabelsColor(labelColour);
    left->setGridLineColor(gridColour);
    left->setLinePenColor(Qt::transparent);

    auto* bottom = new QCategoryAxis;
    bottom->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    bottom->setStartValue(0);
    for (const auto& [index, text] : bottomTitleWidgets(m_data))
        bottom->append(text, index);
    const double last = m_data.workPoints.empty() ? 0 : m_data.workPoints.back().x();
    bottom->setRange(0, std::max(last, 1.0));
    bottom->setLabelsColor(labelColour);
    bottom->setGridLineColor(gridColour);
    bottom->setLinePenColor(Qt::transparent);

    chart->addAxis(left, Qt::AlignLeft);
    chart->addAxis(bottom, Qt::AlignBottom);
    for (QLineSeries* series : { work, pause }) {
        series->attachAxis(left);
        series->attachAxis(bottom);
    }
    m_view->setChart(chart);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setInteractive(false);
    m_view->setAttribute(Qt::WA_AcceptTouchEvents, false);
    m_view->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

QChart* LineChartWidget::chart() const { return m_view->chart(); }
