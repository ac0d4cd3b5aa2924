#pragma once

#include <QWidget>

// The red notice shown when the user has the most teams allowed:
// " You have the " [maximum] " teams." — "maximum" is a link to the FAQ of the web site.
class TeamLimitNotice : public QWidget {
    Q_OBJECT
public:
    explicit TeamLimitNotice(QWidget* parent = nullptr);

signals:
    void linkActivated();
};
