#pragma once

#include <QString>

// A native alert box, opened without blocking the caller.
class IAlertBox {
public:
    virtual ~IAlertBox() = default;
    virtual void show(const QString& title, const QString& text) = 0;
};
