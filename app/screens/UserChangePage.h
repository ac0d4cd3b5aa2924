#pragma once

#include <QWidget>

// Placeholder page; its screen arrives with a later change.
class UserChangePage : public QWidget {
    Q_OBJECT
public:
    explicit UserChangePage(QWidget* parent = nullptr);
};
