#pragma once

#include <stdexcept>
#include <string>

namespace boxstore {

// Every failure of the store is thrown as an Error carrying its message.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A box file whose checksummed frame holds something that cannot be decoded.
class CorruptFrameError : public Error {
public:
    using Error::Error;
};

// Another process (or another open in this process) holds the box's lock.
class LockedError : public Error {
public:
    using Error::Error;
};

// Use of a box after it was closed.
class ClosedError : public Error {
public:
    using Error::Error;
};

} // namespace boxstore
