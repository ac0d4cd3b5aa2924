#include "widgets/TeamLimitNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TeamLimitNotice::TeamLimitNotice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("teamLimitNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString red = QStringLiteral("color: #f44336;");
    auto* before = new QLabel(QStringLiteral(" You have the "), this);
    before->setStyleSheet(red);
    auto* link = new QPushButton(QStringLiteral("maximum"), this);
    link->setObjectName(QStringLiteral("maximumLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: #f44336; text-decoration: underline; background: transparent;"
                                       " padding: 0; border: none; }"));
    auto* after = new QLabel(QStringLiteral(" teams."), this);
    after->setStyleSheet(red);
    layout->addWidget(before);
    layout->addWidget(link);
    layout->addWidget(after);
    connect(link, &QPushButton::clicked, this, &TeamLimitNotice::linkActivated);
}
