#pragma once

#include <QPointF>
#include <QString>

// Process-wide state of the board and its window; one instance, created on first use,
// never stored.
class GlobalVar {
public:
    static GlobalVar& instance();

    // Window position taken when the settings screen opens; restored when it closes.
    QPointF homeWindowPosition { 0, 0 };
    // True while the board is the visible screen.
    bool isHomeScreen = true;
    // Version of the running application ("0.9.3").
    QString currentVersion;
    // Newest published version as the server reports it; "" until it has answered.
    QString lastVersion;

private:
    GlobalVar() = default;
};
