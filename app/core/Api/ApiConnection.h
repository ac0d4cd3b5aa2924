#pragma once

#include <QObject>

// What the exchanges that keep the connection indicator learnt about the server: an answer
// arrived (connected) or the connection failed (not connected). Timeouts and server errors say
// nothing. Api reports here and stores nothing; whoever keeps the indicator listens. The signal
// is emitted on the thread of the exchange, before the call's result or failure reaches its
// caller.
class ApiConnection final : public QObject {
    Q_OBJECT
public:
    static ApiConnection& instance();

signals:
    void observed(bool connected);

private:
    ApiConnection() = default;
};
