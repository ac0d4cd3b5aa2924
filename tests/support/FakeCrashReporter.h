/*
 * Stores the value of the latest init() and appends reports in order of arrival, whether or not
 * init() came first.
 */
#pragma once

#include "platform/ICrashReporter.h"

#include <QList>

// Keeps every report it is handed.
class FakeCrashReporter final : public ICrashReporter {
public:
    void init(const QString& dsnValue) override
    {
        initialised = true;
        dsn = dsnValue;
    }
    void captureException(const CrashReport& report) override { reports.append(report); }

    bool initialised = false;
    QString dsn;
    QList<CrashReport> reports;
};
