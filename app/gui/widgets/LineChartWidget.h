#pragma once

#include "core/models/TimeStatDay.h"

#include <QDate>
#include <QDateTime>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QVariantAnimation;

// The daily work (green) and pause (orange) hours of a period as two lines: one point per day from
// the period's start to its end, the vertical axis up to the next even whole hour, labels every
// few hours on the left and every few days at the bottom. Drawn with QPainter; the lines rise
// into place when the chart is first shown.
class LineChartWidget : public QWidget {
    Q_OBJECT
public:
    struct Data {
        std::vector<QPointF> workPoints;
        std::vector<QPointF> pausePoints;
        std::vector<QDate> dates; // index -> day
        double top = 0; // hours
        int leftStep = 1; // hours between left labels
        int bottomStep = 1; // points between bottom labels
        QString bottomPattern = QStringLiteral("d");
    };

    // One line of the chart: its points (day index, hours) and the pen it is drawn with.
    struct Series {
        std::vector<QPointF> points;
        QPen pen;
    };

    // A label where the last paint put it: the rectangle holds the whole text in the widget's font.
    struct DrawnLabel {
        QString text;
        QRectF rect;
    };

    LineChartWidget(const QDateTime& end, const QDateTime& start, const std::vector<TimeStatDay>& statByDay,
                    QWidget* parent = nullptr);

    // What the chart draws for the period and the days.
    static Data compute(const QDateTime& end, const QDateTime& start, const std::vector<TimeStatDay>& statByDay);
    // The labels of the two axes as drawn: value -> text.
    static std::map<int, QString> leftTitleWidgets(const Data& data);
    static std::map<int, QString> bottomTitleWidgets(const Data& data);

    const Data& data() const { return m_data; }
    const Series& lineChartWork() const { return m_work; }
    const Series& lineChartPause() const { return m_pause; }
    const std::vector<DrawnLabel>& drawnLeftLabels() const { return m_drawnLeft; }
    const std::vector<DrawnLabel>& drawnBottomLabels() const { return m_drawnBottom; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Data m_data;
    Series m_work;
    Series m_pause;
    double m_valueRange = 1; // hours at the top of the vertical axis
    std::map<int, QString> m_leftLabels;
    std::map<int, QString> m_bottomLabels;
    std::vector<DrawnLabel> m_drawnLeft;
    std::vector<DrawnLabel> m_drawnBottom;
    QVariantAnimation* m_rise;
    double m_progress = 0; // 0 flat on the bottom axis .. 1 in place
};
