#pragma once

#include "platform/CrashReport.h"

#include <QString>

// The crash and error reporter: keeps every report in a local outbox and, when an endpoint
// (DSN) is configured, also posts it there in the background.
class ICrashReporter {
public:
    virtual ~ICrashReporter() = default;

    // Configures the reporter. An empty dsn keeps reports local.
    virtual void init(const QString& dsn) = 0;
    // Hands one report over; returns at once, the writing and posting happen in the background.
    virtual void captureException(const CrashReport& report) = 0;
};
