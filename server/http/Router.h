#pragma once

#include "http/HttpAnswer.h"
#include "http/HttpRequest.h"
#include "http/RateLimiter.h"
#include "http/TeamEndpoints.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bserver {

// Requests one identity and one address may send, and users one address may create; 0: no
// limit (see HttpServerConfig).
struct RouterLimits {
    int identityRequestsPerMinute = 0;
    int addressRequestsPerMinute = 0;
    int usersPerAddressPerHour = 0;
};

// The server's routes: the endpoints on the path as sent, each segment percent-decoded on its
// own (404 for unknown paths, 405 with "Allow" for wrong methods), the site pages, and the rate
// limits. Answers JSON as "application/json; charset=utf-8" with "Cache-Control: no-store".
// Thread-safe.
class Router {
public:
    // What a whole request leads to: an answer at once, or work on the storage, to be run off
    // the I/O threads, that makes the answer.
    struct Route {
        std::optional<HttpAnswer> answer;
        // Called with the same request, which must live until it returns.
        std::function<HttpAnswer(const HttpRequest&)> work;
        // The work changes nothing outside the storage, so it may run more than once, and it
        // mostly only reads: worth a try without a storage thread (AwaitedReads).
        bool mostlyReads = false;
    };

    Router(TeamEndpoints& endpoints, const RouterLimits& limits);

    // Judges a request on its head alone, before its body is read: an answer when the rate
    // limits refuse it. A refused request that announces a body ends its connection, since the
    // body stays unread.
    std::optional<HttpAnswer> admit(const HttpRequest& head);
    Route route(const HttpRequest& request);

    static HttpAnswer json(int status, std::string body);
    static HttpAnswer error(int status, const std::string& message);

private:
    using Params = std::vector<std::string>;
    using Handler = std::function<HttpAnswer(const HttpRequest&, const Params&)>;
    // A path pattern: literal segments, and "*" for a segment taken as a parameter.
    struct Entry {
        std::vector<std::string> pattern;
        std::map<std::string, Handler> methods;
        bool needsStorage = true;
        // Methods whose work is Route::mostlyReads.
        std::vector<std::string> mostlyReads {};
    };

    HttpAnswer reply(Reply reply) const;

    TeamEndpoints& m_endpoints;
    RateLimiter m_identityLimit;
    RateLimiter m_addressLimit;
    RateLimiter m_userCreationLimit;
    std::vector<Entry> m_routes;
};

} // namespace bserver
