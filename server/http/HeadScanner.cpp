/*
 * Checks the line ends, size and field syntax of a request head while it is still arriving. Each
 * call to scan must pass the same bytes as before with new ones added at the end, since it resumes
 * at m_pos. Lines ended by CRLF go to line, which takes the first as the request line and later
 * ones as header fields. An empty line after the request line completes the head.
 */
#include "http/HeadScanner.h"

namespace bserver {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// tchar of RFC 9110: the characters of a field name.
bool isTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61).
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    for (char allowed : std::string_view("!#$%&'*+-.^_`|~")) {
        if (c == static_cast<unsigned char>(allowed))
            return true;
    }
    return false;
}

} // namespace

HeadScanner::State HeadScanner::refuse(int status, const char* reason)
{
    m_status = status;
    m_reason = reason;
    return State::Refused;
}

HeadScanner::State HeadScanner::scan(std::string_view data)
{
    while (m_pos < data.size()) {
        // Empty lines skipped before the request line count as well.
        if (m_pos >= kMaxBytes)
            return refuse(431, "request head is larger than 16 KiB");
        const char c = data[m_pos];
        if (c == '\r') {
            // m_pos stays on the CR, so the next call looks at it again together with the byte
            // after it.
            if (m_pos + 1 == data.size())
                break; // the LF may come with the next read
            if (data[m_pos + 1] != '\n')
                return refuse(400, "bare CR in the request head");
            const std::string_view text = data.substr(m_lineStart, m_pos - m_lineStart);
            m_pos += 2;
            if (text.empty()) {
                if (m_requestLineSeen) {
                    // The check at the top of the loop sees only the CR: one at kMaxBytes - 1
                    // passes it, yet its LF puts the end at kMaxBytes + 1.
                    if (m_pos > kMaxBytes)
                        return refuse(431, "request head is larger than 16 KiB");
                    m_headEnd = m_pos;
                    return State::Done;
                }
                // Moves the head's start past leading empty lines, so the caller can leave them
                // out of what it parses.
                m_lineStart = m_headStart = m_pos;
                continue;
            }
            if (line(text) == State::Refused)
                return State::Refused;
            m_lineStart = m_pos;
            continue;
        }
        if (c == '\n')
            return refuse(400, "bare LF in the request head");
        ++m_pos;
    }
    return State::More;
}

HeadScanner::State HeadScanner::line(std::string_view text)
{
    if (!m_requestLineSeen) {
        m_requestLineSeen = true;
        for (unsigned char c : text) {
            if (isControl(c))
                return refuse(400, "control character in the request line");
        }
        return State::More;
    }
    // front() needs a character to read; scan never passes an empty line here.
    if (text.front() == ' ' || text.front() == '\t')
        return refuse(400, "obsolete line folding in the request head");
    const auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return refuse(400, "bad header field");
    // A space is no token character, so "Host : x" is refused for the space before its colon.
    for (unsigned char c : text.substr(0, colon)) {
        if (!isTokenChar(c))
            return refuse(400, "bad header field name");
    }
    for (unsigned char c : text.substr(colon + 1)) {
        if (isControl(c) && c != '\t')
            return refuse(400, "control character in a header field");
    }
    // Counted before comparing: exactly kMaxFields fields pass, and the next is refused.
    if (++m_fields > kMaxFields)
        return refuse(431, "more than 100 header fields");
    return State::More;
}

} // namespace bserver
