#pragma once

#include "core/Exceptions/AppException.h"

// A failure reported by the team server, or an answer the client cannot use.
class ApiException : public AppException {
public:
    using AppException::AppException;
};
