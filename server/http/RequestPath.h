#pragma once

#include <string>
#include <vector>

namespace bserver {

// The path of a request target as the router sees it: the query dropped, one trailing "/"
// ignored ("/status/" and "/status" are one path), split at every "/", and each segment
// percent-decoded on its own, so an encoded "/" (an identity may hold one) stays inside its
// segment. A "%" not followed by two hexadecimal digits stays as it is.
class RequestPath {
public:
    static std::vector<std::string> segments(const std::string& target);
    static std::string percentDecoded(const std::string& text);
};

} // namespace bserver
