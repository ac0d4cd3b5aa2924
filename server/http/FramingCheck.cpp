/*
 * Walks the comma-separated codings of every Transfer-Encoding field in a head and accepts it only
 * if they come to a single "chunked", in any letter case.
 */
#include "http/FramingCheck.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

#include <string_view>

namespace bserver {

namespace http = boost::beast::http;

bool FramingCheck::chunkedOnly(const http::request_header<>& head)
{
    if (head.version() != 11 || head.find(http::field::content_length) != head.end())
        return false;
    int codings = 0;
    bool chunked = false;
    auto [first, last] = head.equal_range(http::field::transfer_encoding);
    for (auto field = first; field != last; ++field) {
        std::string_view value = field->value();
        while (!value.empty()) {
            const auto comma = value.find(',');
            std::string_view item = value.substr(0, comma);
            // Without a comma the item is the whole value, and the empty rest ends the loop.
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                item.remove_suffix(1);
            if (item.empty())
                continue; // empty list elements are allowed and mean nothing
            ++codings;
            chunked = boost::beast::iequals(item, "chunked");
        }
    }
    // The count runs across fields, so two fields of "chunked" give 2 and fail, while a lone
    // "gzip" gives 1 but leaves `chunked` false.
    return codings == 1 && chunked;
}

} // namespace bserver
