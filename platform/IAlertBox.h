#pragma once

#include <QString>

#include <functional>

// A native alert box: an information icon, the title, the text and one OK button. It opens
// without blocking the caller; `closed` runs once when the box is gone, whichever way it was
// dismissed. Title and text are plain text.
class IAlertBox {
public:
    virtual ~IAlertBox() = default;
    virtual void show(const QString& title, const QString& text, std::function<void()> closed) = 0;
};
