/*
 * Draws single glyphs of the icon font into transparent square pixmaps and builds icons from them.
 */
#include "gui/theme/MaterialIcon.h"

#include "gui/theme/DarkTheme.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

QPixmap MaterialIcon::pixmap(char16_t glyph, const QColor& color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text(glyph));
    return pixmap;
}

QFont MaterialIcon::font(int pixelSize)
{
    QFont f(QString::fromLatin1(DarkTheme::iconFontFamily));
    // Sized in pixels, not points, so that a glyph matches the square of the same size that
    // pixmap() draws it into.
    f.setPixelSize(pixelSize);
    return f;
}

QLabel* MaterialIcon::label(const QString& glyph, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(glyph, parent);
    label->setFont(font);
    return label;
}

QIcon MaterialIcon::icon(char16_t glyph, const QColor& color, int size)
{
    QIcon icon;
    const QPixmap normal = pixmap(glyph, color, size);
    icon.addPixmap(normal, QIcon::Normal);
    // Disabled buttons keep their colour, dimmed, rather than Qt's grey-out.
    QPixmap dimmed(normal.size());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    // A fully opaque glyph pixel ends up with an alpha of about 102 out of 255.
    painter.setOpacity(0.4);
    painter.drawPixmap(0, 0, normal);
    // Painting must end before the pixmap is handed to the icon, as a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    icon.addPixmap(dimmed, QIcon::Disabled);
    return icon;
}
