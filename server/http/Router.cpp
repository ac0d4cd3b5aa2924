/*
 * Decides what a request leads to: a refusal by the rate limits, a site page, an error, or a call
 * on TeamEndpoints. admit() works from the head alone and spends from the address and identity
 * limits; route() then looks for a page and after that walks the table the constructor built.
 * Handlers return a Reply, which reply() turns into an HttpAnswer. Endpoints that need the storage
 * are not run by route() but handed back as work for the caller to run. The table stays unchanged
 * after construction, so threads can share it, while the limiters guard their own state.
 */
#include "http/Router.h"

#include "http/RequestPath.h"
#include "http/SitePages.h"

#include <algorithm>

namespace bserver {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Compares segment by segment; "*" takes whatever stands in its place. The parameters are gathered
// aside and handed over only on a full match, so a failed try leaves `params` as it was. For
// "/api/team/T/user/U" the pattern with two "*" gives { "T", "U" }.
bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& segments,
             std::vector<std::string>& params)
{
    if (pattern.size() != segments.size())
        return false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (pattern[i] == "*")
            found.push_back(segments[i]);
        else if (pattern[i] != segments[i])
            return false;
    }
    params = std::move(found);
    return true;
}

HttpAnswer tooMany(long long retryAfter, const std::string& message)
{
    auto answer = Router::error(429, message);
    answer.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return answer;
}

} // namespace

HttpAnswer Router::json(int status, std::string body)
{
    HttpAnswer answer;
    answer.status = status;
    answer.contentType = kJsonType;
    answer.body = std::move(body);
    // Answers carry a user's teams and statuses: no cache on the way may keep them.
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

HttpAnswer Router::error(int status, const std::string& message)
{
    return json(status, nlohmann::ordered_json { { "error", message } }.dump());
}

// Ready text goes out as it is, and the JSON body is serialized only when there is none; sync()
// relies on this.
HttpAnswer Router::reply(Reply reply) const
{
    auto answer = json(reply.status, reply.text.empty() ? reply.body.dump() : std::move(reply.text));
    if (reply.retryAfter > 0)
        answer.headers.emplace_back("Retry-After", std::to_string(reply.retryAfter));
    return answer;
}

Router::Router(TeamEndpoints& endpoints, const RouterLimits& limits)
    : m_endpoints(endpoints)
    , m_identityLimit(limits.identityRequestsPerMinute, std::chrono::minutes(1))
    , m_addressLimit(limits.addressRequestsPerMinute, std::chrono::minutes(1))
    , m_userCreationLimit(limits.usersPerAddressPerHour, std::chrono::hours(1))
{
    auto& svc = m_endpoints;
    // Wraps an endpoint call, which returns a Reply, into a Handler that returns an HttpAnswer.
    // The handlers hold `this` and the endpoints by reference, so both must outlive every call,
    // including work still waiting to run.
    auto on = [this](auto call) {
        return Handler([this, call](const HttpRequest& req, const Params& p) { return reply(call(req, p)); });
    };
    // Each entry holds the pattern, its methods, then needsStorage and the mostlyReads methods
    // where they differ from the defaults. No path fits two patterns of the same length, so the
    // order of the entries does not matter; a new "*" that overlaps a literal would change that,
    // as the first match wins.
    m_routes = {
        { { "api", "user" },
          { { "POST", on([this, &svc](auto& req, auto&) {
                  // Only creations count: posting an identity that exists already changes nothing.
                  if (m_userCreationLimit.enabled() && svc.getUser(req.identity).status == 404) {
                      // A malformed identity gets 401 from getUser() and an existing one 200, so
                      // neither spends anything here. The request is counted before createUser()
                      // looks at the body.
                      if (auto retry = m_userCreationLimit.take(req.remoteAddress))
                          return Reply { 429, { { "error", "too many users created from this address" } }, *retry };
                  }
                  return svc.createUser(req.identity, req.body);
              }) },
            { "PUT", on([&svc](auto& req, auto&) { return svc.updateUser(req.identity, req.body); }) },
            { "GET", on([&svc](auto& req, auto&) { return svc.getUser(req.identity); }) } },
          true,
          { "GET" } },
        { { "api", "user", "telegram" },
          { { "PUT", on([&svc](auto& req, auto&) { return svc.updateTelegramId(req.identity, req.body); }) } } },
        { { "api", "team" },
          { { "POST", on([&svc](auto& req, auto&) { return svc.createTeam(req.identity, req.body); }) } } },
        { { "api", "team", "*" },
          { { "PUT", on([&svc](auto& req, auto& p) { return svc.renameTeam(req.identity, p[0], req.body); }) },
            { "DELETE", on([&svc](auto& req, auto& p) { return svc.deleteTeam(req.identity, p[0], req.body); }) } } },
        { { "api", "team", "*", "user" },
          { { "POST", on([&svc](auto& req, auto& p) { return svc.joinTeam(req.identity, p[0], req.body); }) },
            { "DELETE", on([&svc](auto& req, auto& p) { return svc.leaveTeam(req.identity, p[0], req.body); }) } } },
        { { "api", "team", "*", "user", "*" }, { { "DELETE", on([&svc](auto& req, auto& p) {
                                                       // p[0] is the team and p[1] the member, in the order
                                                       // of the "*" in the pattern; `false` removes without
                                                       // blocking.
                                                       return svc.removeMember(req.identity, p[0], p[1], false,
                                                                               req.body);
                                                   }) } } },
        { { "api", "team", "*", "user", "*", "block" }, { { "DELETE", on([&svc](auto& req, auto& p) {
                                                                // The same call as the route without "block", except
                                                                // that `true` asks for the member to be blocked as
                                                                // well.
                                                                return svc.removeMember(req.identity, p[0], p[1], true,
                                                                                        req.body);
                                                            }) } } },
        { { "api", "team", "*", "status" },
          { { "POST", on([&svc](auto& req, auto& p) { return svc.setStatus(req.identity, p[0], req.body); }) } } },
        { { "api", "sync" },
          { { "POST", on([&svc](auto& req, auto&) { return svc.sync(req.identity, req.body); }) } },
          true,
          { "POST" } },
        { { "api", "version", "app", "last" },
          { { "GET", on([&svc](auto&, auto&) { return svc.lastVersion(); }) } },
          false },
    };
}

std::optional<HttpAnswer> Router::admit(const HttpRequest& head)
{
    // The address pays first. A request refused for its address does not reach the identity's
    // bucket, so it costs that identity nothing.
    auto retry = m_addressLimit.take(head.remoteAddress);
    const auto& identity = head.identity;
    // Longer values are no identity (401); they must not grow the limiter's memory.
    if (!retry && identity && !identity->empty() && identity->size() <= 100)
        retry = m_identityLimit.take(*identity);
    if (!retry)
        return std::nullopt;
    auto answer = tooMany(*retry, "too many requests");
    answer.close = head.declaresBody;
    return answer;
}

Router::Route Router::route(const HttpRequest& request)
{
    const auto segments = RequestPath::segments(request.target);
    const bool get = request.method == "GET" || request.method == "HEAD";
    // Pages come before the table without hiding any of it: a page has one segment, the patterns
    // at least two.
    if (get) {
        if (auto page = SitePages::page(segments)) {
            HttpAnswer answer;
            answer.contentType = SitePages::contentType();
            answer.body = std::move(*page);
            // The pages change only with the server: a browser may keep them for an hour.
            answer.headers = { { "Content-Security-Policy", SitePages::contentSecurityPolicy() },
                               { "X-Content-Type-Options", "nosniff" },
                               { "Cache-Control", "public, max-age=3600" } };
            return { std::move(answer), {} };
        }
    }
    Params params;
    for (const auto& entry : m_routes) {
        if (!matches(entry.pattern, segments, params))
            continue;
        // HEAD is looked up and run as GET, so both get the same handler and the same mostlyReads.
        const std::string method = request.method == "HEAD" ? "GET" : request.method;
        auto handler = entry.methods.find(method);
        if (handler == entry.methods.end()) {
            std::string allow;
            // The map is sorted by method name, so DELETE on "/api/user" is answered with "Allow:
            // GET, POST, PUT".
            for (const auto& [name, _] : entry.methods)
                allow += (allow.empty() ? "" : ", ") + name;
            auto answer = error(405, "method not allowed");
            answer.headers.emplace_back("Allow", allow);
            return { std::move(answer), {} };
        }
        // Runs right here on the caller's thread, so such a handler must not touch the storage or
        // block.
        if (!entry.needsStorage)
            return { handler->second(request, params), {} };
        // For "/api/user" this is true for GET and false for POST and PUT. A method may be listed
        // only if running its work twice does no harm outside the storage.
        const bool mostlyReads
            = std::find(entry.mostlyReads.begin(), entry.mostlyReads.end(), method) != entry.mostlyReads.end();
        // The work owns copies of the handler and the parameters, since `params` is gone once this
        // returns. The request is passed in again at the call, not captured.
        return { std::nullopt,
                 [call = handler->second, params](const HttpRequest& whole) { return call(whole, params); },
                 mostlyReads };
    }
    return { error(404, "not found"), {} };
}

} // namespace bserver
