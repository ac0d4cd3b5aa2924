/*
 * Lays out the name field, the masked hash id and two buttons, and reports what the user does
 * through signals. The eye button changes nothing by itself: it emits eyePressed(), and the field
 * and icon switch when setHashShown() is called. m_hashId keeps the id apart from the field that
 * displays it.
 */
#include "gui/widgets/ProfileRowWidget.h"

#include "gui/theme/MaterialIcon.h"
#include "gui/desktop/Clipboard.h"
#include "gui/widgets/LabeledField.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

ProfileRowWidget::ProfileRowWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* name = new LabeledField(QStringLiteral("My name"), QStringLiteral("myName"), this);
    m_name = name->field();
    m_nameState = new QAction(m_name);
    m_nameState->setObjectName(QStringLiteral("myNameState"));
    m_name->addAction(m_nameState, QLineEdit::TrailingPosition);
    // textEdited fires for the user's typing but not for setText(), so setName() does not come
    // back as nameEdited(). That is also why setName() has to refresh the icon itself.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        refreshNameIcon();
        emit nameEdited(text);
    });

    auto* hash = new LabeledField(QStringLiteral("Your hash id"), QStringLiteral("myHashId"), this);
    m_hash = hash->field();
    m_hash->setReadOnly(true);
    // Masked: the hash id is the user's only credential.
    m_hash->setEchoMode(QLineEdit::Password);
    auto* copy = new QAction(MaterialIcon::icon(MaterialIcon::copy, MaterialIcon::grey), QStringLiteral("Copy hash id"),
                             m_hash);
    copy->setObjectName(QStringLiteral("copyHashId"));
    copy->setToolTip(QStringLiteral("Copy hash id"));
    m_hash->addAction(copy, QLineEdit::TrailingPosition);
    // Copies from m_hashId, since a line edit in password mode does not copy its own text.
    connect(copy, &QAction::triggered, this, [this] { Clipboard::setText(m_hashId); });

    m_eye = new QToolButton(this);
    m_eye->setObjectName(QStringLiteral("showHashId"));
    m_eye->setIconSize(QSize(24, 24));
    m_eye->setAutoRaise(true);
    connect(m_eye, &QToolButton::clicked, this, &ProfileRowWidget::eyePressed);

    auto* change = new QToolButton(this);
    change->setObjectName(QStringLiteral("changeUser"));
    change->setIcon(MaterialIcon::icon(MaterialIcon::switchUser, MaterialIcon::amber));
    change->setIconSize(QSize(24, 24));
    change->setAutoRaise(true);
    change->setToolTip(QStringLiteral("WARNING! Change user!"));
    change->setAccessibleName(QStringLiteral("WARNING! Change user!"));
    connect(change, &QToolButton::clicked, this, &ProfileRowWidget::changeUserPressed);

    // The fields share the spare width 3 to 4; the buttons keep their own width and line up with
    // the bottom of the fields.
    layout->addWidget(name, 3);
    layout->addWidget(hash, 4);
    layout->addWidget(m_eye, 0, Qt::AlignBottom);
    layout->addWidget(change, 0, Qt::AlignBottom);
    // The eye has no icon or tooltip until this call, and the name state none until the next.
    setHashShown(false);
    refreshNameIcon();
}

void ProfileRowWidget::setName(const QString& name)
{
    // setText() moves the cursor to the end, so setting the same name again while the user types
    // in the middle must not reach it.
    if (m_name->text() != name)
        m_name->setText(name);
    refreshNameIcon();
}

void ProfileRowWidget::setHashId(const QString& hashId)
{
    m_hashId = hashId;
    m_hash->setText(hashId);
    // setText() leaves the cursor at the end, which would scroll a long id to its tail.
    m_hash->setCursorPosition(0);
}

void ProfileRowWidget::setHashShown(bool shown)
{
    m_hash->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    const QString tip = shown ? QStringLiteral("Hide hash id") : QStringLiteral("Show hash id");
    // The icon shows the present state while the tooltip names what a press does: a shown id has
    // the open red eye and "Hide hash id".
    m_eye->setIcon(shown ? MaterialIcon::icon(MaterialIcon::visibility, MaterialIcon::red)
                         : MaterialIcon::icon(MaterialIcon::visibilityOff, MaterialIcon::blue));
    m_eye->setToolTip(tip);
    m_eye->setAccessibleName(tip);
}

void ProfileRowWidget::refreshNameIcon()
{
    const bool given = !m_name->text().isEmpty();
    m_nameState->setIcon(given ? MaterialIcon::icon(MaterialIcon::checkCircle, MaterialIcon::green)
                               : MaterialIcon::icon(MaterialIcon::emptyCircle, MaterialIcon::red));
    m_nameState->setText(given ? QStringLiteral("Name given") : QStringLiteral("Name missing"));
}
