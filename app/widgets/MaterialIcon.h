#pragma once

#include <QChar>
#include <QFont>
#include <QString>

#include "Helpers/DarkTheme.h"

// Code points of the Material Icons font glyphs the board draws, and the font to draw them in.
namespace MaterialIcon {
constexpr char16_t pause = 0xE034;
constexpr char16_t addBox = 0xE146; // a square with a plus sign
constexpr char16_t link = 0xE157;
constexpr char16_t linkOff = 0xE16F; // a broken link
constexpr char16_t notificationsOff = 0xE7F6; // a crossed-out bell
constexpr char16_t addAlert = 0xE003; // a bell with a plus
constexpr char16_t close = 0xE5CD; // a cross
constexpr char16_t deleteOutline = 0xE92E; // an outlined bin
constexpr char16_t deleteForever = 0xE92B; // a bin with a cross
constexpr char16_t sick = 0xF220; // a sick face
constexpr char16_t beachAccess = 0xEB3E; // a beach umbrella
constexpr char16_t doNotDisturbOn = 0xE644; // a stop sign in a circle

inline QString text(char16_t glyph)
{
    return QString(QChar(glyph));
}

// The icon font at `pixelSize`.
inline QFont font(int pixelSize)
{
    QFont f(QString::fromLatin1(DarkTheme::iconFontFamily));
    f.setPixelSize(pixelSize);
    return f;
}
} // namespace MaterialIcon
