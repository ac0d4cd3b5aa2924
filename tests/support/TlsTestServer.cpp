/*
 * Runs an httplib HTTPS server on its own thread and records the requests that reach it. One hook
 * appends a request on arrival, a second one adds the body after handling, and m_pending links the
 * two. m_mutex guards the records, that map and the stop flag, which the server's threads share
 * with the test's thread. start() binds before it launches the thread, and stop() wakes sleeping
 * handlers before it joins.
 */
#include "support/TlsTestServer.h"

#include "support/TestCertificate.h"

#include "core/Api/Api.h"

#include <stdexcept>

TlsTestServer::TlsTestServer(bool trustedCertificate)
{
    // With the untrusted certificate, useForApi() still registers the shared one, so that call
    // does not make the client accept this server.
    const TestCertificate& cert = trustedCertificate ? TestCertificate::shared() : TestCertificate::untrusted();
    m_server = std::make_unique<httplib::SSLServer>(cert.certificate(), cert.privateKey());
    if (!m_server->is_valid())
        throw std::runtime_error("TlsTestServer: TLS set-up failed");
    // Short keep-alive so that stop() does not wait for idle client connections.
    m_server->set_keep_alive_timeout(1);
    // Requests are recorded on arrival (so that unanswered ones count too); the body is
    // filled in once the handler has read it.
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        // Keyed by the request object's address, which stays the same until the second hook. The
        // value is an index because the vector may move its elements as it grows.
        m_pending[&req] = m_requests.size();
        m_requests.push_back({ req.method, req.path, req.headers, {} });
        // Unhandled lets the routing go on to the registered handlers.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_pending.find(&req); it != m_pending.end()) {
            m_requests[it->second].body = req.body;
            // The entry must go, since a later request may be created at the same address.
            m_pending.erase(it);
        }
    });
}

TlsTestServer::~TlsTestServer() { stop(); }

void TlsTestServer::start()
{
    // Binding on the calling thread makes the port known before the server thread starts.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("TlsTestServer: cannot bind to 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond and gives up after ten seconds. stop() joins the thread before the
    // exception leaves, as destroying a joinable std::thread would terminate the process.
    while (!m_server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("TlsTestServer: server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TlsTestServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a handler about to wait in sleepUnlessStopped() cannot miss
        // it.
        m_stopRequested = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    // The check allows repeated calls, such as an explicit stop() followed by the destructor's.
    if (m_thread.joinable())
        m_thread.join();
}

QString TlsTestServer::hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void TlsTestServer::useForApi() const
{
    Api::setServerHost(hostAndPort());
    Api::addTrustedCertificates(TestCertificate::shared().qtCertificates());
}

void TlsTestServer::sleepUnlessStopped(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // The wait releases the mutex, so other requests can be recorded meanwhile. The flag is the
    // predicate, so an early wake-up does not shorten the wait, and a stop that came earlier ends
    // it at once.
    m_stopping.wait_for(lock, duration, [this] { return m_stopRequested; });
}

std::vector<TlsTestServer::Request> TlsTestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

TlsTestServer::Request TlsTestServer::lastRequest() const
{
    std::lock_guard lock(m_mutex);
    if (m_requests.empty())
        throw std::runtime_error("TlsTestServer: no request received");
    // The body may still be empty if the request has not been through its handler yet.
    return m_requests.back();
}
