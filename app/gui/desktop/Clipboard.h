#pragma once

#include <QString>

// The system clipboard (the application object's). Only a user's explicit copy action
// writes to it.
class Clipboard {
public:
    static void setText(const QString& text);
    static QString text();
};
