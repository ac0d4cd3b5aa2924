#pragma once

#include <QString>

// The small label on the application's task-bar entry; an empty text removes it.
class IBadge {
public:
    virtual ~IBadge() = default;
    virtual void setLabel(const QString& label) = 0;
};
