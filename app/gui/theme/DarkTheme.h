#pragma once

#include <QString>

class QApplication;

// The board's dark theme: Fusion with a dark palette, the embedded Roboto and Material Icons
// fonts, and a stylesheet for the Material-like colours.
class DarkTheme {
public:
    static constexpr const char* fontFamily = "Roboto";
    static constexpr const char* iconFontFamily = "Material Icons";

    // Loads the fonts (once) and applies style, palette, font and stylesheet.
    static void apply(QApplication& application);
    // Whether the embedded fonts are available to the application.
    static bool fontsLoaded();
    static QString styleSheet();
};
