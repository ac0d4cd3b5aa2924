#pragma once

#include <QColor>
#include <QString>

// The standard Material colours the board draws with (ARGB), the 500 shade of each hue.
namespace MaterialColors {
constexpr QRgb green = 0xFF4CAF50;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb red = 0xFFF44336;
constexpr QRgb deepOrange = 0xFFFF5722;
constexpr QRgb blue = 0xFF2196F3;
constexpr QRgb amber = 0xFFFFC107;
constexpr QRgb grey = 0xFF9E9E9E;
constexpr QRgb black = 0xFF000000;
constexpr QRgb white = 0xFFFFFFFF;

// The colour as a style sheet writes it: "#rrggbb".
inline QString css(QRgb colour) { return QColor(colour).name(); }
} // namespace MaterialColors
