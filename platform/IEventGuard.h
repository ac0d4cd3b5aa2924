#pragma once

#include <exception>

// The application object's event dispatch. The host creates the application object, so it
// owns the guard around event delivery; the application hands it the function that receives
// every exception escaping an event handler. The function is plain (no captured state) so
// nothing crosses between host and application that either side would have to free.
class IEventGuard {
public:
    using Handler = void (*)(std::exception_ptr error);

    virtual ~IEventGuard() = default;
    // nullptr restores the host's own fallback (a line on standard error).
    virtual void setUncaughtHandler(Handler handler) = 0;
};
