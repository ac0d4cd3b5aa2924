#pragma once

#include <atomic>

// A TCP socket listening on 127.0.0.1 at a port the system chose, for the test servers that
// speak TLS on the raw connection. It listens from construction, so a server is ready as soon
// as it is made.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog); // throws std::runtime_error
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return m_port; }
    // The next connection, or -1 once `stop` is set (checked every 20 ms).
    int accept(const std::atomic<bool>& stop) const;

private:
    int m_socket = -1;
    int m_port = -1;
};
