#pragma once

#include <QWidget>

// A page whose screen is not built yet: it shows its own name, which is also its objectName.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& name, QWidget* parent);
};
