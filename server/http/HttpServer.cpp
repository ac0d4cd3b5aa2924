#include "http/HttpServer.h"

#include "http/JsonInput.h"
#include "http/SitePages.h"
#include "http/RequestPath.h"
#include "http/TlsServer.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace bserver {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

using Params = std::vector<std::string>;
using RouteHandler = std::function<Reply(const httplib::Request&, const Params&)>;

// A path pattern: literal segments, and "*" for a segment taken as a parameter.
struct Route {
    std::vector<std::string> pattern;
    std::map<std::string, RouteHandler> methods;
};

// The segments of the request's path as sent, each percent-decoded on its own: an encoded
// "/" (an identity may hold one) stays inside its segment instead of splitting it. A
// request the library could not read has no path.
std::vector<std::string> pathSegments(const httplib::Request& req)
{
    return RequestPath::segments(req.path.empty() ? std::string() : req.target);
}

bool matches(const Route& route, const std::vector<std::string>& segments, Params& params)
{
    if (route.pattern.size() != segments.size())
        return false;
    Params found;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (route.pattern[i] == "*")
            found.push_back(segments[i]);
        else if (route.pattern[i] != segments[i])
            return false;
    }
    params = std::move(found);
    return true;
}

std::optional<std::string> identityOf(const httplib::Request& req)
{
    if (!req.has_header("X-User-Hash"))
        return std::nullopt;
    return req.get_header_value("X-User-Hash");
}

void sendJson(httplib::Response& res, int status, const nlohmann::ordered_json& body)
{
    res.status = status;
    // Answers carry a user's teams and statuses: no cache on the way may keep them.
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), kJsonType);
}

void sendTooMany(httplib::Response& res, long long retryAfter)
{
    res.set_header("Retry-After", std::to_string(retryAfter));
    sendJson(res, 429, nlohmann::ordered_json { { "error", "too many requests" } });
}

void sendError(httplib::Response& res, int status, const std::string& message)
{
    sendJson(res, status, nlohmann::ordered_json { { "error", message } });
}

std::string printable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    return out;
}

// The path as it may appear in the log: control characters replaced, and the caller's
// identity masked wherever it appears (a board writes a hash holding "/" over several
// segments), so a credential never reaches the log.
std::string loggablePath(const httplib::Request& req)
{
    std::string path;
    for (const auto& segment : pathSegments(req))
        path += "/" + segment;
    if (req.path.size() > 1 && req.path.back() == '/')
        path.push_back('/');
    auto identity = identityOf(req);
    if (identity && !identity->empty()) {
        const std::string mask = "<identity>";
        for (auto at = path.find(*identity); at != std::string::npos; at = path.find(*identity, at + mask.size()))
            path.replace(at, identity->size(), mask);
    }
    return path.empty() ? "/" : printable(path);
}

std::string utcTimestamp(std::chrono::system_clock::time_point at)
{
    auto seconds = std::chrono::system_clock::to_time_t(at);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm tm {};
    gmtime_r(&seconds, &tm);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(millis));
    return buffer;
}

// When the request being served on this thread started; set before routing.
thread_local std::chrono::steady_clock::time_point t_requestStart;

std::mutex g_stderrMutex;

} // namespace

HttpServer::HttpServer(TeamService& service, HttpServerConfig config)
    : m_endpoints(service)
    , m_config(std::move(config))
    , m_identityLimit(m_config.identityRequestsPerMinute, std::chrono::minutes(1))
    , m_addressLimit(m_config.addressRequestsPerMinute, std::chrono::minutes(1))
    , m_userCreationLimit(m_config.usersPerAddressPerHour, std::chrono::hours(1))
{ }

HttpServer::~HttpServer() { stop(); }

bool HttpServer::isRunning() const { return m_server && m_server->is_running(); }

void HttpServer::log(const std::string& line)
{
    if (m_config.logSink) {
        m_config.logSink(line);
        return;
    }
    std::lock_guard lock(g_stderrMutex);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void HttpServer::start()
{
    if (m_server)
        throw std::runtime_error("server already started");
    const auto certFile = m_config.certFile;
    const auto keyFile = m_config.keyFile;
    auto server = std::make_unique<TlsServer>([certFile, keyFile](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        return SSL_CTX_use_certificate_chain_file(&ctx, certFile.c_str()) == 1
            && SSL_CTX_use_PrivateKey_file(&ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1
            && SSL_CTX_check_private_key(&ctx) == 1;
    });
    server->setRequestLimit(m_config.requestLimit);
    m_server = std::move(server);
    if (!m_server->is_valid()) {
        m_server.reset();
        throw std::runtime_error("cannot load the TLS certificate " + certFile + " with key " + keyFile);
    }
    const int threads = m_config.threads > 0 ? m_config.threads : 1;
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // The library's default also sets SO_REUSEPORT, with which a second server started on
    // the same port would bind too and silently take half the connections to its own
    // database. Only SO_REUSEADDR: a restart may bind while old connections linger.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_server->set_payload_max_length(kMaxBodyBytes);
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    setUpRoutes();

    bool bound = m_config.port == 0 ? (m_port = m_server->bind_to_any_port(m_config.host)) > 0
                                    : m_server->bind_to_port(m_config.host, m_port = m_config.port);
    if (!bound) {
        m_server.reset();
        throw std::runtime_error("cannot listen on " + m_config.host + ":" + std::to_string(m_config.port));
    }
    // A peer that hangs up while TLS writes would otherwise end the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    m_listenEnded = false;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
}

void HttpServer::stop()
{
    if (!m_server)
        return;
    // listen_after_bind may not have marked itself running yet; stop() only acts once it has.
    while (m_thread.joinable() && !m_listenEnded && !m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpServer::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void HttpServer::setUpRoutes()
{
    auto& svc = m_endpoints;
    auto body = [](const httplib::Request& req) -> const std::string& { return req.body; };
    auto routes = std::make_shared<std::vector<Route>>(std::vector<Route> {
        { { "api", "user" },
          { { "POST",
              [this, &svc, body](auto& req, auto&) {
                  // Only creations count: posting an identity that exists already changes nothing.
                  if (m_userCreationLimit.enabled() && svc.getUser(identityOf(req)).status == 404) {
                      if (auto retry = m_userCreationLimit.take(req.remote_addr))
                          return Reply { 429, { { "error", "too many users created from this address" } }, *retry };
                  }
                  return svc.createUser(identityOf(req), body(req));
              } },
            { "PUT", [&svc, body](auto& req, auto&) { return svc.updateUser(identityOf(req), body(req)); } },
            { "GET", [&svc](auto& req, auto&) { return svc.getUser(identityOf(req)); } } } },
        { { "api", "user", "telegram" },
          { { "PUT", [&svc, body](auto& req, auto&) { return svc.updateTelegramId(identityOf(req), body(req)); } } } },
        { { "api", "team" },
          { { "POST", [&svc, body](auto& req, auto&) { return svc.createTeam(identityOf(req), body(req)); } } } },
        { { "api", "team", "*" },
          { { "PUT", [&svc, body](auto& req, auto& p) { return svc.renameTeam(identityOf(req), p[0], body(req)); } },
            { "DELETE",
              [&svc, body](auto& req, auto& p) { return svc.deleteTeam(identityOf(req), p[0], body(req)); } } } },
        { { "api", "team", "*", "user" },
          { { "POST", [&svc, body](auto& req, auto& p) { return svc.joinTeam(identityOf(req), p[0], body(req)); } },
            { "DELETE",
              [&svc, body](auto& req, auto& p) { return svc.leaveTeam(identityOf(req), p[0], body(req)); } } } },
        { { "api", "team", "*", "user", "*" },
          { { "DELETE",
              [&svc, body](auto& req, auto& p) {
                  return svc.removeMember(identityOf(req), p[0], p[1], false, body(req));
              } } } },
        { { "api", "team", "*", "user", "*", "block" },
          { { "DELETE",
              [&svc, body](auto& req, auto& p) {
                  return svc.removeMember(identityOf(req), p[0], p[1], true, body(req));
              } } } },
        { { "api", "team", "*", "status" },
          { { "POST",
              [&svc, body](auto& req, auto& p) { return svc.setStatus(identityOf(req), p[0], body(req)); } } } },
        { { "api", "sync" },
          { { "POST", [&svc, body](auto& req, auto&) { return svc.sync(identityOf(req), body(req)); } } } },
        { { "api", "version", "app", "last" }, { { "GET", [&svc](auto&, auto&) { return svc.lastVersion(); } } } },
    });

    auto dispatch = [routes](const httplib::Request& req, httplib::Response& res) {
        const auto segments = pathSegments(req);
        if (req.method == "GET" || req.method == "HEAD") {
            if (auto page = SitePages::page(segments)) {
                res.status = 200;
                res.set_header("Content-Security-Policy", SitePages::contentSecurityPolicy());
                res.set_header("X-Content-Type-Options", "nosniff");
                res.set_content(std::move(*page), SitePages::contentType());
                return;
            }
        }
        Params params;
        for (const auto& route : *routes) {
            if (!matches(route, segments, params))
                continue;
            const std::string method = req.method == "HEAD" ? "GET" : req.method;
            auto handler = route.methods.find(method);
            if (handler == route.methods.end()) {
                std::string allow;
                for (const auto& [name, _] : route.methods)
                    allow += (allow.empty() ? "" : ", ") + name;
                res.set_header("Allow", allow);
                sendError(res, 405, "method not allowed");
                return;
            }
            // The library enforces the limit on declared lengths; this covers every other way in.
            if (req.body.size() > kMaxBodyBytes) {
                sendError(res, 400, "request body is larger than 64 KiB");
                return;
            }
            auto reply = handler->second(req, params);
            if (reply.retryAfter > 0)
                res.set_header("Retry-After", std::to_string(reply.retryAfter));
            sendJson(res, reply.status, reply.body);
            return;
        }
        sendError(res, 404, "not found");
    };
    const std::string catchAll = ".*";
    m_server->Get(catchAll, dispatch);
    m_server->Post(catchAll, dispatch);
    m_server->Put(catchAll, dispatch);
    m_server->Delete(catchAll, dispatch);
    m_server->Patch(catchAll, dispatch);
    m_server->Options(catchAll, dispatch);

    m_server->set_pre_routing_handler([this, dispatch](const httplib::Request& req, httplib::Response& res) {
        t_requestStart = std::chrono::steady_clock::now();
        const bool declaresBody = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
        auto identity = identityOf(req);
        auto retry = m_addressLimit.take(req.remote_addr);
        // Longer values are no identity (401); they must not grow the limiter's memory.
        if (!retry && identity && !identity->empty() && identity->size() <= 100)
            retry = m_identityLimit.take(*identity);
        if (retry) {
            // The body stays unread: the connection must end with the answer.
            if (declaresBody)
                TlsServer::closeAfterAnswer();
            sendTooMany(res, *retry);
            return httplib::Server::HandlerResponse::Handled;
        }
        // A request that declares no body has none; answer it now rather than let the library
        // wait for a body until the read times out.
        if (!declaresBody) {
            dispatch(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Answers the library makes itself (unreadable request, body over the limit) get a JSON
    // body too; an oversized body is bad input like any other. Such a request was not read
    // to its end, so its connection ends with the answer: the rest of it (header lines, an
    // unread body) must not be taken for further requests, nor reach the log as such.
    m_server->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Handled;
            TlsServer::closeAfterAnswer();
            if (res.status == 413)
                sendError(res, 400, "request body is larger than 64 KiB");
            else
                sendError(res, res.status, res.status < 500 ? "bad request" : "server error");
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_server->set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) { }
        log("error: " + what);
        sendError(res, 500, "internal server error");
    });
    m_server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        auto now = std::chrono::steady_clock::now();
        std::string took = "-";
        if (t_requestStart != std::chrono::steady_clock::time_point {}) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.3fms",
                          std::chrono::duration<double, std::milli>(now - t_requestStart).count());
            took = buffer;
        }
        t_requestStart = {};
        std::string method = req.method.empty() ? "-" : printable(req.method);
        log(utcTimestamp(std::chrono::system_clock::now()) + " " + method + " " + loggablePath(req) + " "
            + std::to_string(res.status) + " " + took);
    });
}

} // namespace bserver
