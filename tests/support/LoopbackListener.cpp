/*
 * Opens an IPv4 listening socket on the loopback address and hands out its connections as plain
 * descriptors. The constructor does the whole set-up or throws, so an existing object has a
 * listening socket and a known port. accept() alternates short waits with looks at the caller's
 * stop flag, which lets a server thread end without a last connection to wake it.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

LoopbackListener::LoopbackListener(int backlog)
    : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
{
    int one = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zero-initialised, so the port stays 0 and bind() lets the system pick a free one.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The chain stops at the first failure. getsockname() comes last and overwrites addr, which
    // then holds the port that bind() chose.
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(m_socket, backlog) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        if (m_socket >= 0)
            ::close(m_socket);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() { ::close(m_socket); }

int LoopbackListener::accept(const std::atomic<bool>& stop) const
{
    while (!stop) {
        pollfd pfd { m_socket, POLLIN, 0 };
        // Zero is a timeout and a negative result an error; both lead back to the stop flag.
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        // The caller owns the returned descriptor and must close it.
        const int client = ::accept(m_socket, nullptr, nullptr);
        if (client >= 0)
            return client;
    }
    return -1;
}
