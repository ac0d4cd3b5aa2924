#pragma once

#include "platform/IBadge.h"

#include <QStringList>

// Records every label it is given; label() is the one shown now.
class FakeBadge final : public IBadge {
public:
    void setLabel(const QString& text) override { labels << text; }
    QString label() const { return labels.isEmpty() ? QString() : labels.last(); }

    QStringList labels;
};
