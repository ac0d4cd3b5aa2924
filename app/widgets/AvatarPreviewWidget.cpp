/*
 * Draws a round avatar: the picture clipped to a circle or, while the picture is null, a grey disc
 * with an icon on it. setImageUrl drops the old picture before it asks for a repaint, so a picture
 * never shows under another address.
 */
#include "widgets/AvatarPreviewWidget.h"

#include "Helpers/MaterialIcon.h"

#include <QPainter>
#include <QPainterPath>

AvatarPreviewWidget::AvatarPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarPreview"));
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Avatar"));
}

void AvatarPreviewWidget::setImageUrl(const QString& imageUrl)
{
    if (imageUrl == m_imageUrl)
        return;
    m_imageUrl = imageUrl;
    m_picture = QPixmap();
    update();
}

void AvatarPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(circle);
    if (!m_picture.isNull()) {
        // drawPixmap stretches the picture to the square, whatever its proportions.
        painter.drawPixmap(rect(), m_picture);
        return;
    }
    painter.fillPath(circle, QColor(0x61, 0x61, 0x61));
    painter.drawPixmap(rect().adjusted(4, 4, -4, -4), MaterialIcon::pixmap(0xe7fd, QColor(0xe0, 0xe0, 0xe0), diameter));
}
