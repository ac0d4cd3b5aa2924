#pragma once

#include <optional>
#include <string>

namespace bserver {

// One request as the router sees it, whatever carried it.
struct HttpRequest {
    // As sent ("GET", "POST", ...).
    std::string method;
    // The request target as sent, still percent-encoded.
    std::string target;
    // The "X-User-Hash" header exactly as sent (its first value); nullopt when absent.
    std::optional<std::string> identity;
    // The body, empty until it has been read.
    std::string body;
    // Whether the head announces a body (Content-Length or Transfer-Encoding).
    bool declaresBody = false;
    // The peer's address, the key of the per-address limits.
    std::string remoteAddress;
};

} // namespace bserver
