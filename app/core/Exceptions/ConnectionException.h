#pragma once

#include "core/Exceptions/AppException.h"

// The server could not be reached or the connection broke: refused, reset, host not found,
// TLS handshake or certificate failure. The message is the network layer's own description.
class ConnectionException : public AppException {
public:
    using AppException::AppException;
};
