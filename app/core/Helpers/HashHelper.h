#pragma once

#include <QString>

// Maker of user identities (and provisional team hashes).
class HashHelper {
public:
    // The 75 characters an identity is made of.
    static constexpr char alphabet[] = "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890!@#%^&*)(-=+_";
    static constexpr int hashLength = 30;

    // 30 characters, each drawn uniformly and independently from the alphabet by the
    // operating system's cryptographically secure generator.
    static QString generateHash();
};
