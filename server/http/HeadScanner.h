#pragma once

#include <cstddef>
#include <string_view>

namespace bserver {

// Finds the end of a request's head (request line and field lines, up to the empty line) in
// the bytes read so far, and judges it line by line as it goes, the way RFC 9112 asks of a
// server that must not be fooled about where a request ends:
// - every line ends in CR LF: a lone CR or a lone LF is refused (400);
// - a field line that starts with a space or a tab (obsolete line folding) is refused (400);
// - a control character (other than a tab in a field value) in the request line or a field
//   line is refused (400), as is a field name that is not a token;
// - a head longer than kMaxBytes, or with more than kMaxFields fields, is refused (431).
// Empty lines before the request line are skipped. Each call looks only at the bytes added
// since the last one, so a head sent a byte at a time costs no more than one sent whole.
class HeadScanner {
public:
    static constexpr std::size_t kMaxBytes = 16 * 1024;
    static constexpr std::size_t kMaxFields = 100;

    enum class State {
        More,
        Done,
        Refused
    };

    // `data` holds everything read since the request began (the head's first byte at 0),
    // what was passed before and more.
    State scan(std::string_view data);

    // With Done: where the request line starts (after skipped empty lines), and where the
    // body starts (just past the empty line).
    std::size_t headStart() const { return m_headStart; }
    std::size_t headEnd() const { return m_headEnd; }
    // With Refused: the answer's status and message.
    int status() const { return m_status; }
    const char* reason() const { return m_reason; }

private:
    State refuse(int status, const char* reason);
    // Judges one line without its CR LF; Refused or More.
    State line(std::string_view text);

    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    std::size_t m_headStart = 0;
    std::size_t m_headEnd = 0;
    std::size_t m_fields = 0;
    bool m_requestLineSeen = false;
    int m_status = 0;
    const char* m_reason = "";
};

} // namespace bserver
