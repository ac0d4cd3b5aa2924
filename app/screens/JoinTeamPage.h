#pragma once

#include <QWidget>

// Placeholder page; its screen arrives with a later change.
class JoinTeamPage : public QWidget {
    Q_OBJECT
public:
    explicit JoinTeamPage(QWidget* parent = nullptr);
};
