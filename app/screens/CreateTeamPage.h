#pragma once

#include <QWidget>

// Placeholder page; its screen arrives with a later change.
class CreateTeamPage : public QWidget {
    Q_OBJECT
public:
    explicit CreateTeamPage(QWidget* parent = nullptr);
};
