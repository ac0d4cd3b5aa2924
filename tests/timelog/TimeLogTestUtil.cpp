/*
 * Turns short text tables into logs held in memory, and logs back into comparable text pairs, so
 * that a test can state both its input and its expectation as literals. A fixed zone set during
 * static initialisation keeps local moments and clock changes the same wherever the tests run.
 */
#include "TimeLogTestUtil.h"

#include <QByteArray>

#include <stdexcept>
#include <time.h>

namespace {

// Every test of this area runs in Europe/Berlin, even when started by hand without TZ set,
// and before anything has read the zone.
const bool g_berlin = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

} // namespace

QDateTime at(const QString& text)
{
    // fromString() has to match the whole text, so a moment without seconds falls through to a
    // later pattern.
    for (const char* pattern : { "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm" }) {
        const QDateTime moment = QDateTime::fromString(text, QString::fromLatin1(pattern));
        if (moment.isValid())
            return moment;
    }
    throw std::invalid_argument("bad moment in test: " + text.toStdString());
}

MemoryTimeLogBox memoryLog(const std::vector<std::pair<int, const char*>>& entries)
{
    MemoryTimeLogBox log;
    for (const auto& [status, moment] : entries)
        log.append(TimeLogEntry { status, at(QString::fromLatin1(moment)) });
    return log;
}

std::vector<std::pair<int, QString>> describe(const TimeLogBox& log)
{
    std::vector<std::pair<int, QString>> out;
    for (qsizetype i = 0; i < log.length(); ++i) {
        const TimeLogEntry entry = log.entryAt(i);
        // An entry without a status shows up as -1.
        out.emplace_back(static_cast<int>(entry.status.value_or(-1)),
                         entry.moment().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    }
    return out;
}

std::vector<std::pair<int, QString>> describe(const std::vector<std::pair<int, const char*>>& entries)
{
    return describe(memoryLog(entries));
}
