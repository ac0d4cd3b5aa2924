#pragma once

#include <QColor>

// The standard Material colours the board draws with (ARGB).
namespace MaterialColors {
constexpr QRgb green = 0xFF4CAF50;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb red = 0xFFF44336;
constexpr QRgb deepOrange = 0xFFFF5722;
constexpr QRgb grey = 0xFF9E9E9E;
constexpr QRgb black = 0xFF000000;
constexpr QRgb white = 0xFFFFFFFF;
} // namespace MaterialColors
