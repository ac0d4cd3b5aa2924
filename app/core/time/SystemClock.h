/*
 * The real Clock; its monotonic reading starts near zero at construction.
 */
#pragma once

#include "time/Clock.h"

#include <QElapsedTimer>

class SystemClock final : public Clock {
public:
    SystemClock();
    QDateTime now() const override;
    qint64 monotonicMs() const override;

private:
    QElapsedTimer m_elapsed;
};
