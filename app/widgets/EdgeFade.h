#pragma once

#include <QWidget>

// A strip laid over the edge of a scrolled row where more of the row lies beyond: it fades the
// row into the background colour towards the edge. It takes no pointer input.
class EdgeFade final : public QWidget {
public:
    enum class Edge { Left, Right };

    EdgeFade(Edge edge, QWidget* parent);

    Edge edge() const { return m_edge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Edge m_edge;
};
