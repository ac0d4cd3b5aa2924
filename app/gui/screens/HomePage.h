#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

class AwayQuestionDialog;
class ProgressRing;
class HomeController;
class HomeHeader;
class QVBoxLayout;
class TeamAvatarWidget;

// The board: the header, a waiting indicator while no team is known, and one row of tiles per
// team, sorted by team name. A row is kept by its team hash for as long as the team is shown, so
// its timers survive redraws. The logic lives in HomeController; the page draws what it holds.
class HomePage final : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    HomeController& controller() const { return *m_controller; }
    HomeHeader* header() const { return m_header; }
    // The row of a team, or nullptr when the team is not shown.
    TeamAvatarWidget* row(const QString& teamHash) const;
    // The rows' team hashes from top to bottom.
    QStringList rowOrder() const;
    // The open question after a time away, or nullptr.
    AwayQuestionDialog* awayQuestion() const;

    // The header's settings button.
    void _clickSettings();

signals:
    // The settings screen is asked for.
    void openSettings();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The set of teams or their records changed: rows are added, dropped, given their new
    // records and put in order.
    void redrawTeams();
    // Once a second: the rows' clocks and the header's version marks, nothing else.
    void tick();
    void redrawHeader();
    void openNewVersionPage();
    // Shows the controller's question after a time away, beside the board.
    void askAway(int questionId, const QString& text);

    HomeController* m_controller = nullptr;
    HomeHeader* m_header = nullptr;
    ProgressRing* m_spinner = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::map<QString, TeamAvatarWidget*> m_rowWidgets;
    QPointer<AwayQuestionDialog> m_awayQuestion;
};
