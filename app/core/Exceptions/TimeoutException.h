#pragma once

#include "core/Exceptions/AppException.h"

// No complete answer arrived within the request time limit.
class TimeoutException : public AppException {
public:
    using AppException::AppException;
};
