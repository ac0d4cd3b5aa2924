#pragma once

#include <QCoroTask>
#include <QWidget>

class BusyButton;
class ErrorLineWidget;
class QAction;
class QLineEdit;

// "/userChange": takes over an existing identity given its hash id. The stored hash id and
// profile become that user's and the team collection is replaced by that user's teams; the
// time logs stay.
class UserChangePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int minHashLength = 30;
    static constexpr int maxHashLength = 100;
    static constexpr int minDistinctCharacters = 10;

    explicit UserChangePage(QWidget* parent = nullptr);

    QString hashInput;
    QString errorText;
    bool isBusy = false;
    bool canSave = false;

    // 30 to 100 UTF-16 code units, at least 10 of them different.
    static bool _isHashCorrect(const QString& hash);
    // Switches to the user of hashInput. The request only reads: when its answer comes after
    // "Cancel" or after the page went away, the switch is abandoned and nothing changes.
    QCoro::Task<void> _clickSave();
    // Closes the page without a request; a switch still waiting for its answer is abandoned.
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QLineEdit* m_hash;
    QAction* m_hashState;
    BusyButton* m_save;
    ErrorLineWidget* m_error;
    bool m_focused = false;
    bool m_cancelled = false;
};
