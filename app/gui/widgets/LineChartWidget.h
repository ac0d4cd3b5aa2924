#pragma once

#include "models/TimeStatDay.h"

#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;

// The daily work (green) and pause (orange) hours of a period as two lines: one point per day from
// the period's start to its end, the vertical axis up to the next even whole hour, labels every
// few hours on the left and every few days at the bottom.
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

    LineChartWidget(const QDateTime& end, const QDateTime& start, const std::vector<TimeStatDay>& statByDay,
                    QWidget* parent = nullptr);

    // What the chart draws for the period and the days.
    static Data compute(const QDateTime& end, const QDateTime& start, const std::vector<TimeStatDay>& statByDay);
    // The labels of the two axes as drawn: value -> text.
    static std::map<int, QString> leftTitleWidgets(const Data& data);
    static std::map<int, QString> bottomTitleWidgets(const Data& data);

    const Data& data() const { return m_data; }
    QChart* chart() const;
    QLineSeries* lineChartWork() const { return m_work; }
    QLineSeries* lineChartPause() const { return m_pause; }

private:
    Data m_data;
    QChartView* m_view;
    QLineSeries* m_work = nullptr;
    QLineSeries* m_pause = nullptr;
};
