#pragma once

#include <QObject>

class QTimer;
class QWidget;

// Tells a tap from a long press on a widget. Holding the left button for longPressMs reports
// longPressed() at once; a release before that reports tapped(). The hold is also measured on
// the application's clock at the release, so a release that comes before the timer could
// fire still counts as a long press. A button held past a long press stays up until the
// release, so that release is never a click.
class LongPressFilter : public QObject {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;

    // Watches `target`; owned by it.
    explicit LongPressFilter(QWidget* target);

    // Whether the last press ended (or is going on) as a long press.
    bool lastPressWasLong() const { return m_reported; }
    // Forgets a press going on: it reports neither a tap nor a long press.
    void cancel();

signals:
    void tapped();
    void longPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    QWidget* m_target;
    QTimer* m_timer;
    qint64 m_downAtMs = 0;
    bool m_down = false;
    bool m_reported = false;
};
