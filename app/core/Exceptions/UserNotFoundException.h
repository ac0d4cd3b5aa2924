#pragma once

#include "core/Exceptions/AppException.h"

// The server does not know the user hash that was looked up.
class UserNotFoundException : public AppException {
public:
    UserNotFoundException()
        : AppException(QStringLiteral("User not found"))
    { }
};
