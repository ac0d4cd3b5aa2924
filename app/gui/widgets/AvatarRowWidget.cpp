/*
 * Combines the avatar input, its state icon, the round preview and a failure line in one row
 * widget. It decides nothing itself: edits go out through the textEdited signal, and the owner
 * sets the text, icon, preview and failure through separate setters, none of which changes the
 * others.
 */
#include "gui/widgets/AvatarRowWidget.h"

#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"
#include "gui/widgets/AvatarPreviewWidget.h"
#include "gui/widgets/LabeledField.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

AvatarRowWidget::AvatarRowWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarRow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout;
    auto* field = new LabeledField(QStringLiteral("Gravatar avatar"), QStringLiteral("avatarInput"), this);
    m_field = field->field();
    m_field->setPlaceholderText(QStringLiteral("Enter email or gravatar hash or gravatar url"));
    m_state = new QAction(m_field);
    m_state->setObjectName(QStringLiteral("avatarInputState"));
    m_field->addAction(m_state, QLineEdit::TrailingPosition);
    // Forwards only the user's own edits. setText() does not raise this signal, so an owner that
    // answers an edit with setText() starts no loop.
    connect(m_field, &QLineEdit::textEdited, this, &AvatarRowWidget::textEdited);
    m_preview = new AvatarPreviewWidget(this);
    layout->addWidget(field, 1);
    layout->addWidget(m_preview, 0, Qt::AlignBottom);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("avatarFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(MaterialColors::css(MaterialColors::red)));
    m_failure->setVisible(false);
    outer->addLayout(layout);
    outer->addWidget(m_failure);
    // The action was created without icon or text, so this gives it its first state.
    setInputIcon(InputIcon::NoAvatar);
}

void AvatarRowWidget::setText(const QString& text)
{
    // QLineEdit::setText() moves the cursor to the end and drops the undo history even for an
    // equal text, which would disturb someone typing in the middle.
    if (m_field->text() != text)
        m_field->setText(text);
}

// Read-only blocks typing during a check but, unlike disabling, leaves the text selectable and the
// focus in place.
void AvatarRowWidget::setChecking(bool checking) { m_field->setReadOnly(checking); }

void AvatarRowWidget::setInputIcon(InputIcon icon)
{
    switch (icon) {
    case InputIcon::NoAvatar:
        m_state->setIcon(MaterialIcon::icon(MaterialIcon::emptyCircle, MaterialIcon::red));
        m_state->setText(QStringLiteral("No avatar"));
        break;
    case InputIcon::Unchecked:
        m_state->setIcon(MaterialIcon::icon(MaterialIcon::help, MaterialIcon::grey));
        m_state->setText(QStringLiteral("Not checked"));
        break;
    case InputIcon::Accepted:
        m_state->setIcon(MaterialIcon::icon(MaterialIcon::checkCircle, MaterialIcon::green));
        m_state->setText(QStringLiteral("Avatar accepted"));
        break;
    }
    // Keeps the state readable from outside as a number, since the icon itself cannot be compared
    // easily.
    m_state->setProperty("inputIcon", static_cast<int>(icon));
}

void AvatarRowWidget::setPreviewUrl(const QString& imageUrl) { m_preview->setImageUrl(imageUrl); }

void AvatarRowWidget::setFailure(const QString& reason)
{
    m_failure->setText(reason);
    // An empty reason hides the label, so it takes up no room in the layout.
    m_failure->setVisible(!reason.isEmpty());
}
