#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Icons drawn from the embedded Material Icons font, one glyph in one colour.
class MaterialIcon {
public:
    static constexpr char16_t checkCircle = 0xe86c;
    static constexpr char16_t emptyCircle = 0xe836;  // radio_button_unchecked
    static constexpr char16_t help = 0xe887;         // question mark in a circle
    static constexpr char16_t visibility = 0xe8f4;
    static constexpr char16_t visibilityOff = 0xe8f5;
    static constexpr char16_t copy = 0xe14d;
    static constexpr char16_t deleteBin = 0xe872;
    static constexpr char16_t save = 0xe161;
    static constexpr char16_t cancel = 0xe5c9;
    static constexpr char16_t warning = 0xe002;
    static constexpr char16_t switchUser = 0xe8d3;   // supervisor_account

    static inline const QColor green{0x4c, 0xaf, 0x50};
    static inline const QColor red{0xf4, 0x43, 0x36};
    static inline const QColor grey{0x9e, 0x9e, 0x9e};
    static inline const QColor blue{0x21, 0x96, 0xf3};
    static inline const QColor amber{0xff, 0xc1, 0x07};

    static QIcon icon(char16_t glyph, const QColor& color, int size = 24);
    static QPixmap pixmap(char16_t glyph, const QColor& color, int size = 24);
    // The glyph as text, for labels set in the icon font.
    static QString text(char16_t glyph) { return QString(QChar(glyph)); }
};
