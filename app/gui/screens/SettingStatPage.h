#pragma once

#include "core/records/Team.h"
#include "core/models/TimeStatBatch.h"

#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class LineChartWidget;
class SettingBottomBar;
class TeamTabBar;
class TimeLogger;

// The "Stat" tab: one team's statistics over a chosen period as rows of figure cells and a chart
// of the daily work and pause hours; the period from four presets or the range picker.
class SettingStatPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingStatPage(QWidget* parent = nullptr);
    explicit SettingStatPage(TimeLogger& logger, QWidget* parent = nullptr);

    QDateTime periodStart() const { return m_start; }
    QDateTime periodEnd() const { return m_end; }
    const std::optional<TimeStatBatch>& statistics() const { return m_stat; }
    std::optional<Team> selectedTeam() const { return m_selected; }
    // "Period from <b>26 February</b> to <b>4 March</b> (7 days)" as plain text.
    QString periodText() const;
    // The whole days from the period's start to its end.
    int periodDays() const;

    QCoro::Task<> _loadLog();
    QCoro::Task<> _changeTeam(Team team);
    QCoro::Task<> _setPreset(int days);
    QCoro::Task<> getConfigCalendarDatePicker();

signals:
    // A load has shown its result (tests wait for it).
    void loaded();

protected:
    // The rows follow the "Show ... stats" settings as they are when the page comes into view.
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void redraw();
    void rebuildFigures();

    TimeLogger& m_logger;
    QDateTime m_start;
    QDateTime m_end;
    std::optional<TimeStatBatch> m_stat;
    std::optional<Team> m_selected;
    quint64 m_loadGeneration = 0;

    TeamTabBar* m_tabs = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_period = nullptr;
    QWidget* m_figures = nullptr; // "No data", or the rows and the chart
    QVBoxLayout* m_contentLayout = nullptr;
    SettingBottomBar* m_bottom = nullptr;
};
