/*
 * Paints the picture of one address, clipped to a circle. The widget keeps only the address and
 * asks AvatarImages for the picture at each paint, so a new address or a changed picture needs
 * just an update().
 */
#include "gui/widgets/AvatarPreviewWidget.h"

#include "gui/models/AvatarImages.h"

#include <QPainter>
#include <QPainterPath>

AvatarPreviewWidget::AvatarPreviewWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarPreview"));
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Avatar"));
    // The signal names the address whose picture changed; other addresses cause no repaint here.
    connect(&AvatarImages::instance(), &AvatarImages::pictureChanged, this, [this](const QString& url) {
        if (url == m_imageUrl)
            update();
    });
}

void AvatarPreviewWidget::setImageUrl(const QString& imageUrl)
{
    if (imageUrl == m_imageUrl)
        return;
    m_imageUrl = imageUrl;
    update();
}

void AvatarPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, diameter, diameter));
    painter.setClipPath(circle);
    painter.fillPath(circle, QColor(0x42, 0x42, 0x42));
    // Null while the picture is being fetched: the background shows.
    const QImage picture = AvatarImages::instance().picture(m_imageUrl);
    // Drawing into rect() scales the picture to 40 × 40 whatever its own size, and a picture that
    // is not square is stretched.
    if (!picture.isNull())
        painter.drawImage(rect(), picture);
}
