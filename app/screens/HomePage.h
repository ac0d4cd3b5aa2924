#pragma once

#include <QWidget>

// Placeholder page; its screen arrives with a later change.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent = nullptr);
};
