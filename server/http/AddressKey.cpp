/*
 * Reduces a peer's address to the text it is counted under, masking IPv6 down to its network.
 */
#include "http/AddressKey.h"

#include <algorithm>

namespace bserver {

std::string AddressKey::of(const boost::asio::ip::address& address, int ipv6Prefix)
{
    if (address.is_v4())
        return address.to_v4().to_string();
    const auto v6 = address.to_v6();
    if (v6.is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    const int prefix = std::clamp(ipv6Prefix, 0, 128);
    if (prefix == 128)
        return v6.to_string();
    auto bytes = v6.to_bytes();
    // Bits count from the top of byte 0: prefix 60 starts at byte 7 with mask 0x08, clearing its
    // low four bits.
    for (int bit = prefix; bit < 128; ++bit)
        bytes[static_cast<std::size_t>(bit / 8)] &= static_cast<unsigned char>(~(0x80u >> (bit % 8)));
    return boost::asio::ip::address_v6(bytes).to_string() + "/" + std::to_string(prefix);
}

} // namespace bserver
