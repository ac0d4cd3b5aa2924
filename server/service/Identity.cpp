/*
 * Checks the form of a credential, hashes text into the form it is stored in and draws random
 * tokens. The functions share no changing state and do not call one another. Where OpenSSL reports
 * a failure they throw std::runtime_error, so a caller never gets a partial digest or token.
 */
#include "service/Identity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace bserver {

bool isWellFormedIdentity(std::string_view identity)
{
    if (identity.size() < 30 || identity.size() > 100)
        return false;
    for (unsigned char c : identity) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

std::string sha256Hex(std::string_view text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xa7 becomes "a7", and a 32-byte digest gives 64 characters.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0x0f]);
    }
    return out;
}

std::string randomToken(std::size_t length)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 62 * 4 = 248: bytes at or above it are dropped so every character is equally likely.
    constexpr unsigned limit = 248;
    std::string out;
    out.reserve(length);
    std::array<unsigned char, 64> buffer {};
    while (out.size() < length) {
        if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
            throw std::runtime_error("random generator failed");
        for (unsigned char b : buffer) {
            // Byte 247 gives index 61, the '9', while 248 to 255 are skipped. The length test
            // drops what is left of the buffer once the token is full.
            if (b < limit && out.size() < length)
                out.push_back(alphabet[b % alphabet.size()]);
        }
    }
    return out;
}

} // namespace bserver
