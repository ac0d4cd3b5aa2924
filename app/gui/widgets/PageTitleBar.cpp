/*
 * Builds a fixed-height dark bar with its title at the left.
 */
#include "gui/widgets/PageTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>

PageTitleBar::PageTitleBar(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(height);
    // A QWidget subclass needs this to paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#titleBar { background-color: #212121; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("titleText"));
    QFont font = label->font();
    // Relative to the label's default font: 10 pt becomes 16 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(1);
}
