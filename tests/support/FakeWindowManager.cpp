/*
 * Holds the two window calls that do more than store a value.
 */
#include "FakeWindowManager.h"

#include <QTimer>

void FakeWindowManager::waitUntilReadyToShow(std::function<void()> readyCallback)
{
    calls << "waitUntilReadyToShow";
    // A zero timer runs from the event loop, so ready is still false when this method returns.
    QTimer::singleShot(0, [this, readyCallback = std::move(readyCallback)] {
        ready = true;
        readyCallback();
    });
}

void FakeWindowManager::center()
{
    // The default 700 x 500 window on the 1920 x 1080 screen lands at (610, 290).
    positionValue = QPointF(screen.x() + (screen.width() - sizeValue.width()) / 2,
                            screen.y() + (screen.height() - sizeValue.height()) / 2);
    calls << "center";
}
