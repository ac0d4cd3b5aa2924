/*
 * Turns SIGTERM and SIGINT into a callback from the event loop. The handler writes a byte to one
 * end of a socket pair, and a notifier on the other end wakes readSignal. Outside Unix nothing is
 * hooked.
 */
#include "CloseSignalHook.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
int g_pipe[2] = { -1, -1 };

void onSignal(int)
{
    // The signal may interrupt code that is about to read errno, and write can change it.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
#endif
} // namespace

CloseSignalHook::CloseSignalHook(std::function<void()> onCloseRequest)
    : m_onCloseRequest(std::move(onCloseRequest))
{
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CloseSignalHook::readSignal);
    struct sigaction action { };
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
#endif
}

CloseSignalHook::~CloseSignalHook()
{
#ifdef Q_OS_UNIX
    if (g_pipe[0] < 0)
        return;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The handlers are reset and the notifier deleted before the descriptors they use are closed.
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

void CloseSignalHook::readSignal()
{
#ifdef Q_OS_UNIX
    // Up to 16 queued signals collapse into one callback.
    char buffer[16];
    [[maybe_unused]] const ssize_t read = ::read(g_pipe[0], buffer, sizeof buffer);
#endif
    if (m_onCloseRequest)
        m_onCloseRequest();
}
