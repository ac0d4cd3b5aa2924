/*
 * Builds one line of red text from three widgets in a row: a label, a flat button drawn as an
 * underlined link, and a second label. All the work is done in the constructor, and a click on the
 * middle part leaves through linkActivated(), so the owner decides what opens.
 */
#include "gui/widgets/TeamLimitNotice.h"

#include "gui/theme/MaterialColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TeamLimitNotice::TeamLimitNotice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("teamLimitNotice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero spacing lets the three parts read as one sentence; the gaps between words come from the
    // spaces inside the label texts.
    layout->setSpacing(0);
    const QString red = QStringLiteral("color: %1;").arg(MaterialColors::css(MaterialColors::red));
    auto* before = new QLabel(QStringLiteral(" You have the "), this);
    before->setStyleSheet(red);
    auto* link = new QPushButton(QStringLiteral("maximum"), this);
    link->setObjectName(QStringLiteral("maximumLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; background: transparent;"
                                       " padding: 0; border: none; }")
                            .arg(MaterialColors::css(MaterialColors::red)));
    auto* after = new QLabel(QStringLiteral(" teams."), this);
    after->setStyleSheet(red);
    layout->addWidget(before);
    layout->addWidget(link);
    layout->addWidget(after);
    connect(link, &QPushButton::clicked, this, &TeamLimitNotice::linkActivated);
}
