#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace bserver {

// Runs a request's storage work on the calling I/O thread when that work is one unit whose only
// statement reads: the statement is sent and its rows awaited without holding a thread. Work
// that needs more (a write, a second statement, a second unit) is given up here, having
// changed nothing, and must run on a thread that may wait. A back end without such reads has
// none of these (HttpServerConfig::awaitedReads stays empty).
class AwaitedReads {
public:
    virtual ~AwaitedReads() = default;

    // Runs `work`, which calls Storage::transact() at most once, perhaps more than once: true
    // when one run went through to its end here; false when it did not, and its effects (on
    // the storage, or thrown) are none. The work must change nothing outside the storage.
    virtual boost::asio::awaitable<bool> tryRun(const std::function<void()>& work) = 0;
};

// Makes the awaited reads of a server: `io` runs them, `blocking` may take work that waits
// (opening connections), `lanes` is how many may be in flight side by side.
using AwaitedReadsFactory = std::function<std::unique_ptr<AwaitedReads>(
    const boost::asio::any_io_executor& io, const boost::asio::any_io_executor& blocking, int lanes)>;

} // namespace bserver
