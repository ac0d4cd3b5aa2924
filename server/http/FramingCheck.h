#pragma once

#include <boost/beast/http/message.hpp>

namespace bserver {

// Judges a request head that carries Transfer-Encoding (RFC 9112 section 6). The server
// decodes no coding but chunked, so a head is only read on when its codings, over all its
// Transfer-Encoding fields, are exactly "chunked", on HTTP/1.1, with no Content-Length
// beside it. Anything else ("gzip", "chunked, gzip", "identity", "chunked, chunked") leaves
// the end of the body to guesswork, and a reader on the way may guess otherwise.
class FramingCheck {
public:
    static bool chunkedOnly(const boost::beast::http::request_header<>& head);
};

} // namespace bserver
