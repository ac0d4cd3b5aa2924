/*
 * Writes the clock's time to a file on the first call and ignores later ones.
 */
#include "core/diagnostics/FirstFrameProbe.h"

#include "core/time/Clock.h"

#include <QFile>

void FirstFrameProbe::framePainted()
{
    static bool written = false;
    if (written)
        return;
    // Set before the checks, so a failed open is not retried.
    written = true;
    const QString path = qEnvironmentVariable("BENCHLY_FIRST_FRAME_FILE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::number(Clock::instance().now().toMSecsSinceEpoch()));
}
