#include "http/HttpServer.h"

#include "http/Connection.h"
#include "http/ConnectionLimits.h"
#include "http/MemoryBudget.h"
#include "http/RateLimiter.h"
#include "http/RequestLog.h"
#include "http/Router.h"
#include "http/TlsContext.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace bserver {

namespace asio = boost::asio;
using asio::ip::tcp;

struct HttpServer::Runtime {
    Runtime(const HttpServerConfig& config, std::shared_ptr<SSL_CTX> tlsContext, ConnectionLimits& limits,
            Router& router, RequestLog& log, MemoryBudget& budget, RateLimiter& connectionRate,
            RateLimiter& handshakeRate, int ioThreads)
        : tls(std::move(tlsContext))
        , shared { config, tls, limits, router, log, budget, connectionRate, handshakeRate, storage, nullptr }
        , io(ioThreads)
        , storage(static_cast<std::size_t>(config.threads > 0 ? config.threads : 1))
        , reads(config.awaitedReads
                    ? config.awaitedReads(io.get_executor(), storage.get_executor(), std::max(ioThreads / 2, 1))
                    : nullptr)
        , acceptStrand(asio::make_strand(io))
        , acceptor(acceptStrand)
    {
        shared.reads = reads.get();
    }

    // Before the I/O context, so they go after it: the connections still suspended in it end
    // as it goes, and use them as they end.
    std::atomic<std::shared_ptr<SSL_CTX>> tls;
    Connection::Shared shared;
    asio::io_context io;
    asio::thread_pool storage;
    // Goes before the I/O context, whose sockets it holds.
    std::unique_ptr<AwaitedReads> reads;
    // The acceptor is used from this strand only, so that stop() may close it while it waits.
    asio::strand<asio::io_context::executor_type> acceptStrand;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
};

namespace {

tcp::endpoint endpointOf(asio::io_context& io, const std::string& host, int port)
{
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (!ec)
        return tcp::endpoint(address, static_cast<unsigned short>(port));
    tcp::resolver resolver(io);
    auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || found.empty())
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": unknown host");
    return found.begin()->endpoint();
}

asio::awaitable<void> acceptLoop(asio::io_context& io, tcp::acceptor& acceptor, Connection::Shared& shared)
{
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), asio::as_tuple(asio::use_awaitable));
        if (!acceptor.is_open() || ec == asio::error::operation_aborted)
            co_return;
        if (ec) {
            // Out of file descriptors, most likely: let connections end before trying again.
            asio::steady_timer pause(io, std::chrono::milliseconds(50));
            co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            continue;
        }
        Connection::start(std::move(socket), shared);
    }
}

} // namespace

HttpServer::HttpServer(TeamService& service, HttpServerConfig config)
    : m_endpoints(service)
    , m_config(std::move(config))
    , m_log(std::make_unique<RequestLog>(m_config.logSink))
    , m_router(
          std::make_unique<Router>(m_endpoints,
                                   RouterLimits { m_config.identityRequestsPerMinute, m_config.addressRequestsPerMinute,
                                                  m_config.usersPerAddressPerHour }))
    , m_limits(std::make_unique<ConnectionLimits>(m_config.maxConnections, m_config.maxConnectionsPerAddress))
    , m_budget(std::make_unique<MemoryBudget>(m_config.requestMemory))
    , m_connectionRate(std::make_unique<RateLimiter>(m_config.connectionsPerAddressPerMinute, std::chrono::minutes(1)))
    , m_handshakeRate(std::make_unique<RateLimiter>(m_config.handshakesPerAddressPerMinute, std::chrono::minutes(1)))
{ }

HttpServer::~HttpServer() { stop(); }

bool HttpServer::isRunning() const
{
    std::lock_guard lock(m_stateMutex);
    return m_running;
}

std::size_t HttpServer::connectionCount() const { return m_limits->count(); }

void HttpServer::start()
{
    if (m_runtime)
        throw std::runtime_error("server already started");
    auto tls = TlsContext::create(m_config.certFile, m_config.keyFile);
    int ioThreads = m_config.ioThreads > 0 ? m_config.ioThreads : static_cast<int>(std::thread::hardware_concurrency());
    ioThreads = std::max(ioThreads, 1);
    auto runtime = std::make_unique<Runtime>(m_config, std::move(tls), *m_limits, *m_router, *m_log, *m_budget,
                                             *m_connectionRate, *m_handshakeRate, ioThreads);

    auto& acceptor = runtime->acceptor;
    const auto endpoint = endpointOf(runtime->io, m_config.host, m_config.port);
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    // Only SO_REUSEADDR, never SO_REUSEPORT: a restart may bind while old connections linger,
    // but a second server on the same port must fail rather than take half the connections.
    if (!ec)
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + m_config.host + ":" + std::to_string(m_config.port) + ": "
                                 + ec.message());
    m_port = acceptor.local_endpoint().port();
    // A peer that hangs up while an answer is written would otherwise end the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    asio::co_spawn(runtime->acceptStrand, acceptLoop(runtime->io, acceptor, runtime->shared), asio::detached);
    for (int i = 0; i < ioThreads; ++i)
        runtime->threads.emplace_back([&io = runtime->io] { io.run(); });
    m_runtime = std::move(runtime);
    std::lock_guard lock(m_stateMutex);
    m_running = true;
}

void HttpServer::reloadCertificate()
{
    auto tls = TlsContext::create(m_config.certFile, m_config.keyFile);
    if (m_runtime)
        m_runtime->tls.store(std::move(tls));
}

void HttpServer::stop()
{
    if (!m_runtime)
        return;
    auto& runtime = *m_runtime;
    // No new connections or requests; connections waiting for one end now; requests under way
    // are given up to stopGrace to be answered.
    runtime.shared.stopping = true;
    asio::post(runtime.acceptStrand, [&acceptor = runtime.acceptor] {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    });
    m_limits->closeIdle();
    const auto until = std::chrono::steady_clock::now() + m_config.stopGrace;
    while (runtime.shared.inFlight > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runtime.io.stop();
    for (auto& thread : runtime.threads)
        thread.join();
    boost::system::error_code ignored;
    runtime.acceptor.close(ignored);
    // Storage work under way refers to requests of connections that still exist; let it end
    // before the connections go with the I/O context.
    runtime.storage.join();
    m_runtime.reset();
    m_log->flush();
    {
        std::lock_guard lock(m_stateMutex);
        m_running = false;
    }
    m_stopped.notify_all();
}

void HttpServer::wait()
{
    std::unique_lock lock(m_stateMutex);
    m_stopped.wait(lock, [this] { return !m_running; });
}

} // namespace bserver
