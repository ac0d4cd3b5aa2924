#pragma once

#include "core/records/Team.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QPushButton;
class QTextBrowser;
class QTextDocument;
class SettingBottomBar;
class TeamTabBar;
class TimeLogger;

// The "Logs" tab: one team's time log at a time, raw or as one of the two Markdown layouts of its
// daily statistics since 2023-01-01, with "Clear log", "Delete log" and "Export log".
class SettingLogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kViewRaw = 1;
    static constexpr int kViewMdV1 = 2;
    static constexpr int kViewMdV2 = 3;
    static inline const QString kNoStats = QStringLiteral("# No team stats");

    explicit SettingLogPage(QWidget* parent = nullptr);
    explicit SettingLogPage(TimeLogger& logger, QWidget* parent = nullptr);

    QString shownText() const { return m_shownText; }
    int viewMode() const { return m_viewMode; }
    bool isExporting() const { return m_exporting; }
    // A load is computing the next text; "Export log" waits for it.
    bool isLoading() const { return m_loading; }
    std::optional<Team> selectedTeam() const { return m_selected; }

    QCoro::Task<> _loadLog();
    QCoro::Task<> _changeTeam(Team team);
    QCoro::Task<> _changeViewMode(int mode);
    QCoro::Task<> _clickClearLog();
    void _clearStorage();
    QCoro::Task<> _clickDeleteLog();
    QCoro::Task<> _deleteStorage();
    QCoro::Task<> _clickExportLog();
    // Asks where to save and writes the text there without "&nbsp;"; nothing for a cancelled
    // dialog. Throws std::runtime_error when the file cannot be written.
    QCoro::Task<> saveLogToFile(QString text);

signals:
    // A load has shown its text (tests wait for it).
    void loaded();
    // An export has ended, written, cancelled or failed.
    void exportFinished();

private:
    void build();
    void redraw();
    // Puts the document (parsed on a worker) into the view, which owns it from then on.
    void showDocument(QTextDocument* document);
    QString dialogTitle(const QString& action) const;

    TimeLogger& m_logger;
    QString m_shownText;
    bool m_exporting = false;
    bool m_loading = false;
    int m_viewMode = kViewMdV2;
    const QDateTime m_periodStart;
    const QDateTime m_periodEnd;
    std::optional<Team> m_selected;
    quint64 m_loadGeneration = 0;

    TeamTabBar* m_tabs = nullptr;
    QTextBrowser* m_view = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_export = nullptr;
    QWidget* m_exportRing = nullptr;
    QComboBox* m_mode = nullptr;
    SettingBottomBar* m_bottom = nullptr;
};
