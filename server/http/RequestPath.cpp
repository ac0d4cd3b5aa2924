/*
 * Turns a request target into decoded path segments, for the router to match and for the log to
 * print. segments() cuts the query, splits, and only then decodes each piece, so "/a%2Fb" is the
 * one segment "a/b".
 */
#include "http/RequestPath.h"

namespace bserver {

namespace {

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> segments;
    std::string current;
    // A lone "/" keeps its slash here, and both "/" and an empty path give one empty segment.
    std::string p = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    std::size_t start = p.empty() || p[0] != '/' ? 0 : 1;
    // Runs one step past the end so that the last segment is stored too; the result therefore
    // holds at least one.
    for (std::size_t i = start; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            segments.push_back(current);
            current.clear();
        } else {
            current.push_back(p[i]);
        }
    }
    return segments;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string RequestPath::percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%2" at the end is copied as it is; "%2F" gives
        // 2 * 16 + 15 = 47, a "/".
        int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> RequestPath::segments(const std::string& target)
{
    auto segments = splitPath(target.substr(0, target.find('?')));
    for (auto& segment : segments)
        segment = percentDecoded(segment);
    return segments;
}

} // namespace bserver
