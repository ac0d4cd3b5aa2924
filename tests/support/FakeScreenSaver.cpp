/*
 * Exports the screen saver object once and lets its bus name come and go separately.
 */
#include "FakeScreenSaver.h"

FakeScreenSaver::FakeScreenSaver(bool claim)
    : m_service(QStringLiteral("fake-screen-saver"), QStringLiteral("org.freedesktop.ScreenSaver"))
{
    m_registered = m_service.exportObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this);
    if (claim)
        come();
}

// claimName() stands first so that it runs whatever m_registered holds; the result is true only if
// the export worked too.
void FakeScreenSaver::come() { m_registered = m_service.claimName() && m_registered; }

void FakeScreenSaver::leave() { m_service.releaseName(); }

void FakeScreenSaver::setActive(bool active)
{
    m_active = active;
    emit ActiveChanged(active);
}

uint FakeScreenSaver::GetSessionIdleTime()
{
    // Counted before the refusal, so refused calls count as well.
    ++idleCalls;
    if (refuseIdleTime)
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("This method is not implemented"));
    return idleMs;
}
