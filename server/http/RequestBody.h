#pragma once

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional/optional.hpp>

#include <cstdint>
#include <string>

namespace bserver {

// The body of a request as Beast's parser reads it: a string that grows with the bytes that
// came, never reserved ahead from the Content-Length the client announced, so a connection
// that announces a body and sends none holds nothing for it.
struct RequestBody {
    using value_type = std::string;

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class reader {
    public:
        template <bool isRequest, class Fields>
        explicit reader(boost::beast::http::header<isRequest, Fields>&, value_type& body)
            : m_body(body)
        { }

        void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }

        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& ec)
        {
            const std::size_t extra = boost::asio::buffer_size(buffers);
            const std::size_t size = m_body.size();
            m_body.resize(size + extra);
            ec = {};
            return boost::asio::buffer_copy(boost::asio::buffer(m_body.data() + size, extra), buffers);
        }

        void finish(boost::beast::error_code& ec) { ec = {}; }

    private:
        value_type& m_body;
    };
};

} // namespace bserver
