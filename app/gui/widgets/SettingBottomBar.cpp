/*
 * Lays out a row of controls around one stretch and lets "Back" pop a page.
 */
#include "gui/widgets/SettingBottomBar.h"

#include "gui/widgets/Navigator.h"

#include <QHBoxLayout>
#include <QPushButton>

SettingBottomBar::SettingBottomBar(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_back(new QPushButton(QStringLiteral("Back"), this))
{
    setObjectName(QStringLiteral("settingBottomBar"));
    setFixedHeight(kHeight);
    setMaximumWidth(kWidth);
    m_layout->setContentsMargins(5, 0, 5, 0);
    m_layout->setSpacing(8);
    m_layout->addStretch(1);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setAccessibleName(m_back->text());
    m_layout->addWidget(m_back);
    connect(m_back, &QPushButton::clicked, this, &SettingBottomBar::back);
}

// The count is also the index of the stretch: the first control goes in at 0 and pushes the
// stretch to 1, the second goes in at 1.
void SettingBottomBar::addLeft(QWidget* widget) { m_layout->insertWidget(m_leftCount++, widget); }

void SettingBottomBar::back()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        navigator = Navigator::root();
    // pop() refuses to close the last page, so "Back" does nothing there.
    if (navigator)
        navigator->pop();
}
