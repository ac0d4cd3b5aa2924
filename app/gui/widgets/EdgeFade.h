#pragma once

#include <QWidget>

// A strip laid over the edge of a scrolled row where more of the row lies beyond: it fades the
// row towards the edge into the colour the row is drawn on. It takes no pointer input.
class EdgeFade final : public QWidget {
public:
    enum class Edge {
        Left,
        Right
    };

    EdgeFade(Edge edge, QWidget* parent);

    Edge edge() const { return m_edge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The colour behind the row: that of the nearest ancestor that paints its background.
    QColor backgroundColor() const;

    Edge m_edge;
};
