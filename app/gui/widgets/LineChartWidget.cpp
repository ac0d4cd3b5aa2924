#include "gui/widgets/LineChartWidget.h"

#include "gui/theme/MaterialColors.h"
#include "core/time/LocalOffsetCache.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPolygonF>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>

namespace {

double hoursOf(std::chrono::milliseconds duration)
{
    return double(std::chrono::duration_cast<std::chrono::minutes>(duration).count()) / 60.0;
}

const QColor kLabelColour(0xbd, 0xbd, 0xbd); // grey 400
const QColor kGridColour(0xff, 0xff, 0xff, 0x30);

// Pixels kept free around the plot besides the labels' own room: on the left before the labels,
// above the top label, on the right (at least; half the widest day label when that is more) and
// below the day labels.
const QMarginsF kRoom(12, 18, 18, 18);
// Pixels between a label and the plot, and at least between a day label and the right edge.
constexpr double kLabelGap = 6;
constexpr double kRightEdgeGap = 8;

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
    , m_work { m_data.workPoints, QPen(QColor(MaterialColors::green), 2) }
    , m_pause { m_data.pausePoints, QPen(QColor(MaterialColors::orange), 2) }
    , m_bottomLabels(bottomTitleWidgets(m_data))
    , m_rise(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("lineChart"));
    setAccessibleName(QStringLiteral("Work and pause hours per day"));
    setFixedSize(670, 330);
    // The vertical axis spans at least one label step, so that a period without work still shows
    // the step's line and label above the bottom one.
    m_valueRange = std::max(m_data.top, double(m_data.leftStep));
    Data axis;
    axis.top = m_valueRange;
    axis.leftStep = m_data.leftStep;
    m_leftLabels = leftTitleWidgets(axis);
    m_rise->setDuration(250);
    m_rise->setEasingCurve(QEasingCurve::Linear);
    m_rise->setStartValue(0.0);
    m_rise->setEndValue(1.0);
    connect(m_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
}

void LineChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_progress == 0 && m_rise->state() == QAbstractAnimation::Stopped)
        m_rise->start();
}

void LineChartWidget::paintEvent(QPaintEvent*)
{
    const QFontMetricsF metrics(font());
    const double labelHeight = std::ceil(metrics.height());
    const auto widest = [&metrics](const std::map<int, QString>& labels) {
        double width = 0;
        for (const auto& [value, text] : labels)
            width = std::max(width, std::ceil(metrics.horizontalAdvance(text)));
        return width;
    };
    const double leftWidth = widest(m_leftLabels);
    const double bottomWidth = widest(m_bottomLabels);

    // Room for the widest label on the left, half the widest day label on the right (the last
    // one is centred on the right edge), half a label above the top line and a line below.
    const QRectF plot(QPointF(kRoom.left() + leftWidth + kLabelGap, kRoom.top() + labelHeight / 2),
                      QPointF(width() - std::max(kRoom.right(), kRightEdgeGap + bottomWidth / 2),
                              height() - kRoom.bottom() - labelHeight));
    const double xRange = std::max(m_data.workPoints.empty() ? 0.0 : m_data.workPoints.back().x(), 1.0);
    const auto xAt = [&](double x) { return plot.left() + x / xRange * plot.width(); };
    const auto yAt = [&](double y) { return plot.bottom() - y / m_valueRange * plot.height(); };
    // Grid lines one pixel wide on a pixel's centre, so that they stay sharp.
    const auto sharp = [](double at) { return std::floor(at) + 0.5; };

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kGridColour, 1));
    for (const auto& [value, text] : m_leftLabels)
        painter.drawLine(QPointF(plot.left(), sharp(yAt(value))), QPointF(plot.right(), sharp(yAt(value))));
    for (const auto& [index, text] : m_bottomLabels)
        painter.drawLine(QPointF(sharp(xAt(index)), plot.top()), QPointF(sharp(xAt(index)), plot.bottom()));

    for (const Series* series : { &m_work, &m_pause }) {
        QPolygonF line;
        for (const QPointF& point : series->points)
            line << QPointF(xAt(point.x()), yAt(point.y() * m_progress));
        painter.setPen(series->pen);
        painter.drawPolyline(line);
    }

    painter.setPen(kLabelColour);
    m_drawnLeft.clear();
    for (const auto& [value, text] : m_leftLabels) {
        const QRectF rect(kRoom.left(), yAt(value) - labelHeight / 2, leftWidth, labelHeight);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, text);
        m_drawnLeft.push_back({ text, rect });
    }
    m_drawnBottom.clear();
    for (const auto& [index, text] : m_bottomLabels) {
        const double textWidth = std::ceil(metrics.horizontalAdvance(text));
        const QRectF rect(xAt(index) - textWidth / 2, plot.bottom() + kLabelGap, textWidth, labelHeight);
        painter.drawText(rect, Qt::AlignCenter, text);
        m_drawnBottom.push_back({ text, rect });
    }
}
