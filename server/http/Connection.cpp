#include "http/Connection.h"

#include "http/AddressKey.h"
#include "http/FramingCheck.h"
#include "http/HeadScanner.h"
#include "http/JsonInput.h"
#include "http/MemoryBudget.h"
#include "http/RateLimiter.h"
#include "http/RequestBody.h"
#include "http/RequestLog.h"
#include "http/Router.h"
#include "http/TlsSocket.h"
#include "storage/AwaitedReads.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace bserver {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

namespace {

// The bytes of a chunked body that are not data (size lines, extensions, trailers) may
// take this much in all.
constexpr std::size_t kMaxFramingBytes = 16 * 1024;
// How long a connection that ends after an answer keeps reading (and dropping) what the
// client still sends, so that unread input does not reset the connection under the answer.
constexpr std::chrono::milliseconds kLinger { 2'000 };

bool isKnownMethod(std::string_view method)
{
    static constexpr std::array<std::string_view, 10> known
        = { "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI" };
    return std::find(known.begin(), known.end(), method) != known.end();
}

Clock::time_point earlier(Clock::time_point a, Clock::time_point b) { return std::min(a, b); }

std::string wireText(const HttpAnswer& answer, bool withBody, bool keepAlive, bool strictTransport)
{
    const auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
    std::string out;
    out.reserve(256 + answer.body.size());
    out.append("HTTP/1.1 ").append(std::to_string(answer.status)).append(" ").append(reason.data(), reason.size());
    out.append("\r\n");
    if (!answer.contentType.empty())
        out.append("Content-Type: ").append(answer.contentType).append("\r\n");
    out.append("Content-Length: ").append(std::to_string(answer.body.size())).append("\r\n");
    bool cacheControl = false;
    for (const auto& [name, value] : answer.headers) {
        out.append(name).append(": ").append(value).append("\r\n");
        cacheControl = cacheControl || name == "Cache-Control";
    }
    // Whatever answered, no cache on the way keeps it unless it says otherwise.
    if (!cacheControl)
        out.append("Cache-Control: no-store\r\n");
    if (strictTransport)
        out.append("Strict-Transport-Security: max-age=31536000\r\n");
    out.append(keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n");
    out.append("\r\n");
    if (withBody)
        out.append(answer.body);
    return out;
}

} // namespace

void Connection::start(asio::ip::tcp::socket socket, Shared& shared)
{
    boost::system::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec)
        return;
    // An answer goes out as several TLS records; without this the last one waits for the
    // client's delayed acknowledgement.
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    auto executor = socket.get_executor();
    if (shared.stopping)
        return;
    auto key = AddressKey::of(peer.address(), shared.config.ipv6Prefix);
    // A flood of new connections from one network is cut off before it costs a handshake.
    if (shared.connectionRate.take(key))
        return;
    auto connection = std::make_shared<Connection>(std::move(socket), shared, std::move(key));
    connection->m_ticket = shared.limits.admit(connection->m_address, [weak = connection->weak_from_this(), executor] {
        asio::post(executor, [weak] {
            if (auto self = weak.lock())
                self->m_tls->interrupt();
        });
    });
    if (!connection->m_ticket)
        return;
    asio::co_spawn(
        executor, [connection]() { return connection->run(); }, asio::detached);
}

Connection::Connection(asio::ip::tcp::socket socket, Shared& shared, std::string address)
    : m_shared(shared)
    , m_tls(std::make_shared<TlsSocket>(std::move(socket), shared.tls.load()))
    , m_address(std::move(address))
{ }

Connection::~Connection()
{
    hold(0);
    m_shared.limits.release(m_ticket);
}

void Connection::setIdle(bool idle) { m_shared.limits.setIdle(m_ticket, idle); }

asio::awaitable<void> Connection::run()
{
    const auto& config = m_shared.config;
    Next next = Next::Drop;
    try {
        // A connection that has not sent a byte yet holds no TLS state, and is idle.
        m_tls->setDeadline(Clock::now() + std::min(config.handshakeLimit, config.requestLimit));
        setIdle(true);
        co_await m_tls->waitReadable();
        setIdle(false);
        // A handshake costs the server a signature and a key exchange: one network gets so many.
        if (m_shared.handshakeRate.take(m_address))
            throw std::runtime_error("too many handshakes");
        co_await m_tls->handshake();
        do
            next = co_await serveOne();
        while (next == Next::Serve);
    } catch (const std::exception&) {
        next = Next::Drop;
    }
    setIdle(false);
    // Nothing read is needed any more while the connection lingers.
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    hold(0);
    co_await m_tls->close(next == Next::Close ? kLinger : std::chrono::milliseconds(0));
}

// Reads more of the request into the buffer; false at the end of the stream.
asio::awaitable<bool> Connection::fill() { co_return co_await m_tls->readInto(m_buffer) > 0; }

std::string_view Connection::bufferText() const
{
    const auto data = m_buffer.data();
    return { static_cast<const char*>(data.data()), data.size() };
}

asio::awaitable<std::optional<HttpAnswer>>
Connection::tryAwaited(const std::function<HttpAnswer(const HttpRequest&)>& work, const HttpRequest& request)
{
    std::optional<HttpAnswer> answer;
    if (!co_await m_shared.reads->tryRun([&] { answer = work(request); }))
        co_return std::nullopt;
    co_return answer;
}

asio::awaitable<HttpAnswer> Connection::offload(std::function<HttpAnswer(const HttpRequest&)> work,
                                                const HttpRequest& request)
{
    // Not a coroutine itself: Asio's own coroutine takes the initiation over by value.
    const auto queued = Clock::now();
    const auto budget = m_shared.config.answerBudget;
    auto& log = m_shared.log;
    auto task = [work = std::move(work), &request, queued, budget, &log]() -> HttpAnswer {
        // The board has given up on this answer: spend nothing on it.
        if (budget.count() > 0 && Clock::now() - queued > budget)
            return Router::error(503, "server busy");
        try {
            return work(request);
        } catch (const std::exception& e) {
            log.line(std::string("error: ") + e.what());
        } catch (...) {
            log.line("error: unknown error");
        }
        return Router::error(500, "internal server error");
    };
    return asio::async_initiate<decltype(asio::use_awaitable), void(HttpAnswer)>(
        [&pool = m_shared.storage](auto handler, auto task) {
            asio::post(pool, [task = std::move(task), handler = std::move(handler)]() mutable {
                HttpAnswer answer = task();
                auto executor = asio::get_associated_executor(handler);
                asio::post(executor, [handler = std::move(handler), answer = std::move(answer)]() mutable {
                    std::move(handler)(std::move(answer));
                });
            });
        },
        asio::use_awaitable, std::move(task));
}

asio::awaitable<void> Connection::send(const HttpAnswer& answer, const HttpRequest* request, bool keepAlive)
{
    const bool withBody = !request || request->method != "HEAD";
    keepAlive = keepAlive && !m_shared.stopping;
    m_tls->setDeadline(Clock::now() + m_shared.config.writeLimit);
    const std::string text = wireText(answer, withBody, keepAlive, m_shared.config.strictTransportSecurity);
    co_await m_tls->write(text);
}

bool Connection::hold(std::size_t bytes)
{
    if (bytes > m_held) {
        if (!m_shared.budget.take(bytes - m_held))
            return false;
    } else {
        m_shared.budget.give(m_held - bytes);
    }
    m_held = bytes;
    return true;
}

asio::awaitable<Connection::Next> Connection::serveOne()
{
    const auto& config = m_shared.config;
    if (m_shared.stopping)
        co_return Next::Close;
    // Between requests: nothing held but the connection itself.
    if (m_buffer.size() == 0) {
        m_buffer.shrink_to_fit();
        hold(0);
        m_tls->setDeadline(Clock::now() + config.idleLimit);
        setIdle(true);
        co_await m_tls->waitReadable();
        setIdle(false);
    }
    const auto started = Clock::now();
    const auto requestDeadline = started + config.requestLimit;
    m_tls->setDeadline(earlier(started + config.headLimit, requestDeadline));

    http::request_parser<RequestBody> parser;
    parser.header_limit(2 * HeadScanner::kMaxBytes);
    parser.body_limit(kMaxBodyBytes);
    parser.eager(false);

    HttpRequest request;
    request.remoteAddress = m_address;
    // A request that cannot be read is answered, and its connection ends: what follows on the
    // stream (its header lines, an unread body) must not be taken for further requests.
    auto refuse = [&](int status, const char* message, bool headRead) -> asio::awaitable<Next> {
        const HttpAnswer answer = Router::error(status, message);
        co_await send(answer, headRead ? &request : nullptr, false);
        m_shared.log.request(headRead ? &request : nullptr, status, Clock::now() - started);
        co_return Next::Close;
    };
    // What the request holds now, taken from the budget of all requests in flight.
    auto holdAll = [&] { return hold(m_buffer.capacity() + parser.get().body().capacity()); };

    // The head is judged as it comes, and handed to the parser only once it is whole.
    HeadScanner scanner;
    for (;;) {
        const auto state = scanner.scan(bufferText());
        if (state == HeadScanner::State::Refused)
            co_return co_await refuse(scanner.status(), scanner.reason(), false);
        if (state == HeadScanner::State::Done)
            break;
        if (!co_await fill())
            co_return Next::Drop;
        if (!holdAll())
            co_return co_await refuse(503, "server busy", false);
    }
    // Counted until its answer is out: the server waits for it when it stops.
    ++m_shared.inFlight;
    auto done = [](std::atomic<int>* count) { --*count; };
    const std::unique_ptr<std::atomic<int>, decltype(done)> inFlight(&m_shared.inFlight, done);

    boost::beast::error_code ec;
    m_buffer.consume(scanner.headStart());
    const std::size_t headSize = scanner.headEnd() - scanner.headStart();
    const std::size_t taken = parser.put(asio::buffer(m_buffer.data().data(), headSize), ec);
    if (ec == http::error::body_limit) // its Content-Length
        co_return co_await refuse(400, "request body is larger than 64 KiB", false);
    if (ec || taken != headSize || !parser.is_header_done())
        co_return co_await refuse(400, "bad request", false);
    m_buffer.consume(taken);

    const auto& head = parser.get();
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    if (auto found = head.find("X-User-Hash"); found != head.end())
        request.identity = std::string(found->value());
    const bool chunked = head.find(http::field::transfer_encoding) != head.end();
    request.declaresBody = chunked || head.find(http::field::content_length) != head.end();
    if (!isKnownMethod(request.method))
        co_return co_await refuse(400, "bad request", true);
    // Where this request ends must be clear to every reader on the way; a request whose
    // framing one could read otherwise is not served, and its connection ends.
    if (chunked && !FramingCheck::chunkedOnly(head))
        co_return co_await refuse(400, "unsupported transfer coding", true);
    bool keepAlive = head.keep_alive();

    if (auto refused = m_shared.router.admit(request)) {
        keepAlive = keepAlive && !refused->close;
        co_await send(*refused, &request, keepAlive);
        m_shared.log.request(&request, refused->status, Clock::now() - started);
        co_return keepAlive ? Next::Serve : Next::Close;
    }

    if (!parser.is_done()) {
        if (head[http::field::expect] == "100-continue") {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            co_await m_tls->write(kContinue);
        }
        m_tls->setDeadline(earlier(Clock::now() + config.bodyLimit, requestDeadline));
        parser.eager(true);
        // Bytes of a chunked body that are not data: size lines, extensions, trailers.
        std::size_t framing = 0;
        while (!parser.is_done()) {
            if (m_buffer.size() > 0) {
                const std::size_t before = parser.get().body().size();
                const std::size_t used = parser.put(m_buffer.data(), ec);
                m_buffer.consume(used);
                framing += used - (parser.get().body().size() - before);
                if (ec == http::error::need_more)
                    ec = {};
                else if (ec == http::error::body_limit)
                    co_return co_await refuse(400, "request body is larger than 64 KiB", true);
                else if (ec)
                    co_return co_await refuse(400, "bad request", true);
                if (parser.is_done())
                    break;
            }
            // What is left unread is a line the parser waits to see whole.
            if (framing + m_buffer.size() > kMaxFramingBytes)
                co_return co_await refuse(400, "chunked framing is larger than 16 KiB", true);
            if (!co_await fill())
                co_return Next::Drop;
            if (!holdAll())
                co_return co_await refuse(503, "server busy", true);
        }
    }
    request.body = std::move(parser.get().body());

    auto route = m_shared.router.route(request);
    // The storage work has its own budget; no deadline runs on the connection meanwhile.
    m_tls->setDeadline(Clock::time_point::max());
    std::optional<HttpAnswer> answer = std::move(route.answer);
    if (!answer && route.mostlyReads && m_shared.reads)
        answer = co_await tryAwaited(route.work, request);
    if (!answer)
        answer = co_await offload(std::move(route.work), request);
    keepAlive = keepAlive && !answer->close;
    co_await send(*answer, &request, keepAlive);
    m_shared.log.request(&request, answer->status, Clock::now() - started);
    co_return keepAlive ? Next::Serve : Next::Close;
}

} // namespace bserver
