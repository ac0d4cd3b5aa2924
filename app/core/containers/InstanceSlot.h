#pragma once

#include <memory>

// Holds the process-wide instance of a class that is created on first use: one slot per class.
// T's own instance() hands get() what makes the instance (its constructor may stay private);
// tests drop the instance with reset().
template <typename T> class InstanceSlot {
public:
    InstanceSlot() = delete;

    // The instance; `create` makes it (returning a new T) while there is none.
    template <typename Create> static T& get(Create create)
    {
        std::unique_ptr<T>& slot = held();
        if (!slot)
            slot.reset(create());
        return *slot;
    }

    // Drops the instance; the next get() creates a new one.
    static void reset() { held().reset(); }

private:
    static std::unique_ptr<T>& held()
    {
        static std::unique_ptr<T> slot;
        return slot;
    }
};
