#pragma once

#include <QDateTime>
#include <QString>

// One uncaught error as the crash reporter receives it. Every text here has already been
// scrubbed of secrets by the error zone.
struct CrashReport {
    QString type; // the error's type, e.g. "std::runtime_error"
    QString message; // the error's text (what())
    QString where; // the place that caught it: "event", "timer", "coroutine", "call"
    QString stackTrace; // one frame per line, innermost first
    QString release; // application version
    QDateTime time; // when it was caught (UTC)
};
