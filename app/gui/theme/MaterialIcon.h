#pragma once

#include "gui/theme/MaterialColors.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

// The glyphs of the embedded Material Icons font the app draws, the font to draw them in, and
// icons of one glyph in one colour.
class MaterialIcon {
public:
    // Code points.
    static constexpr char16_t checkCircle = 0xe86c;
    static constexpr char16_t emptyCircle = 0xe836; // radio_button_unchecked
    static constexpr char16_t help = 0xe887; // question mark in a circle
    static constexpr char16_t visibility = 0xe8f4;
    static constexpr char16_t visibilityOff = 0xe8f5;
    static constexpr char16_t copy = 0xe14d;
    static constexpr char16_t deleteBin = 0xe872;
    static constexpr char16_t save = 0xe161;
    static constexpr char16_t cancel = 0xe5c9;
    static constexpr char16_t warning = 0xe002;
    static constexpr char16_t switchUser = 0xe8d3; // supervisor_account
    static constexpr char16_t pause = 0xe034;
    static constexpr char16_t addBox = 0xe146; // a square with a plus sign
    static constexpr char16_t link = 0xe157;
    static constexpr char16_t linkOff = 0xe16f; // a broken link
    static constexpr char16_t notifications = 0xe7f4; // a bell
    static constexpr char16_t notificationsOff = 0xe7f6; // a crossed-out bell
    static constexpr char16_t addAlert = 0xe003; // a bell with a plus
    static constexpr char16_t close = 0xe5cd; // a cross
    static constexpr char16_t minimize = 0xe15b;
    static constexpr char16_t settings = 0xe8b8; // a gear
    static constexpr char16_t openWith = 0xe89f; // outward arrows
    static constexpr char16_t deleteOutline = 0xe92e; // an outlined bin
    static constexpr char16_t deleteForever = 0xe92b; // a bin with a cross
    static constexpr char16_t sick = 0xf220; // a sick face
    static constexpr char16_t beachAccess = 0xeb3e; // a beach umbrella
    static constexpr char16_t doNotDisturbOn = 0xe644; // a stop sign in a circle
    static constexpr char16_t fire = 0xef55; // local_fire_department

    static inline const QColor green { MaterialColors::green };
    static inline const QColor red { MaterialColors::red };
    static inline const QColor grey { MaterialColors::grey };
    static inline const QColor blue { MaterialColors::blue };
    static inline const QColor amber { MaterialColors::amber };

    static QIcon icon(char16_t glyph, const QColor& color, int size = 24);
    static QPixmap pixmap(char16_t glyph, const QColor& color, int size = 24);
    // The glyph as text, for labels set in the icon font.
    static QString text(char16_t glyph) { return QString(QChar(glyph)); }
    // The icon font at `pixelSize`.
    static QFont font(int pixelSize);
    // A label showing `glyph` (a code point as text, or a ligature name such as "check") in
    // `font`, an icon font: font(pixels), or the family at a point size.
    static QLabel* label(const QString& glyph, const QFont& font, QWidget* parent);
};
