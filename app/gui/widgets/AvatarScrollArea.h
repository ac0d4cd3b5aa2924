#pragma once

#include <QScrollArea>

class EdgeFade;

// The members' strip of a team row: it scrolls sideways only. A vertical mouse wheel scrolls it
// sideways too, and an edge behind which more members lie fades out, so a cut row shows that
// it goes on.
class AvatarScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    // Width of the fade at a cut edge.
    static constexpr int fadeWidth = 24;

    explicit AvatarScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFades();

    EdgeFade* m_fadeLeft;
    EdgeFade* m_fadeRight;
};
