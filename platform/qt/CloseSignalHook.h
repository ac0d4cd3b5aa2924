#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The system's close request on Linux: SIGTERM (log-out, shutdown) and SIGINT. The signal
// handler only writes one byte into a pipe; the event loop reads it and calls the callback on
// the UI thread, where Qt may be used.
class CloseSignalHook final : public QObject {
public:
    explicit CloseSignalHook(std::function<void()> onCloseRequest);
    ~CloseSignalHook() override;

private:
    void readSignal();

    std::function<void()> m_onCloseRequest;
    QSocketNotifier* m_notifier = nullptr;
};
