#pragma once

#include <QWidget>

// The 40 × 40 round preview of the avatar being edited: the picture at the address (from the
// board's avatar pictures), or the default avatar while there is none or it may not be shown.
class AvatarPreviewWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 40;

    explicit AvatarPreviewWidget(QWidget* parent = nullptr);

    void setImageUrl(const QString& imageUrl);
    QString imageUrl() const { return m_imageUrl; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageUrl;
};
