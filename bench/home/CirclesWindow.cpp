// The yardstick of the idle-board benchmark: a bare Qt window of the board's size that repaints
// 50 circles once a second, the least a window showing ticking clocks has to do.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class CirclesWindow final : public QWidget {
public:
    CirclesWindow()
    {
        setWindowTitle(QStringLiteral("Circles"));
        resize(538, 358);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++m_tick;
            update();
        });
        timer->start(1000);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::black);
        for (int i = 0; i < 50; ++i) {
            const int row = i / 10;
            const int column = i % 10;
            painter.setBrush(QColor::fromHsv((i * 7 + m_tick * 13) % 360, 200, 220));
            painter.drawEllipse(QRectF(90 + column * 45.2, 40 + row * 65, 38, 38));
        }
    }

private:
    int m_tick = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CirclesWindow window;
    window.show();
    return application.exec();
}
