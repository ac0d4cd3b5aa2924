#pragma once

#include <QString>
#include <QtGlobal>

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
    // The file the font database reads an embedded font from: the file the resource was made
    // from (sourceSize bytes then) while that is installed unchanged in size, since the
    // resource's copy then stays out of memory; otherwise the resource. Reads only the file's
    // size: the resource's own bytes are not touched.
    static QString fontFile(const QString& resourcePath, const QString& sourceFile, qint64 sourceSize);
    static QString styleSheet();
};
