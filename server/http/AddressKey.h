#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>

namespace bserver {

// The key under which the per-address limits count a peer. An IPv4 address is its own key,
// also when it comes mapped into IPv6 (::ffff:a.b.c.d); an IPv6 address counts by its
// network, the first `ipv6Prefix` bits (64 by default: one customer's network, which holds
// 2^64 addresses that its owner may all use), written as "net::/64". 128 keys each IPv6
// address on its own.
class AddressKey {
public:
    static std::string of(const boost::asio::ip::address& address, int ipv6Prefix);
};

} // namespace bserver
