#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bserver {

// One answer as the router makes it; the connection adds the framing headers.
struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    // Further headers, in order.
    std::vector<std::pair<std::string, std::string>> headers;
    // The connection ends once this answer is out: the rest of what the client sent was not
    // read and must not be taken for further requests.
    bool close = false;
};

} // namespace bserver
