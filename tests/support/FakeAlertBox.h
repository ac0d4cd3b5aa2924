#pragma once

#include "platform/IAlertBox.h"

#include <QList>

// Records the alert boxes it is asked to open; a test closes one with close().
class FakeAlertBox final : public IAlertBox {
public:
    struct Opened {
        QString title;
        QString text;
        std::function<void()> closed;
    };

    void show(const QString& title, const QString& text, std::function<void()> closed) override
    {
        opened.append({ title, text, std::move(closed) });
    }
    void close(qsizetype index)
    {
        if (auto closed = std::exchange(opened[index].closed, {}))
            closed();
    }

    QList<Opened> opened;
};
