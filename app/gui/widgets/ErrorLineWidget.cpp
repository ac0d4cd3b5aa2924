/*
 * Shows one failure message beside a warning icon and takes itself out of view when the message is
 * empty. The label holds the full prefixed line, which also serves as its accessible name and as
 * what shownText() returns.
 */
#include "gui/widgets/ErrorLineWidget.h"

#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"

#include <QHBoxLayout>
#include <QLabel>

ErrorLineWidget::ErrorLineWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorLine"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setPixmap(MaterialIcon::pixmap(MaterialIcon::warning, MaterialIcon::amber, 20));
    icon->setAccessibleName(QStringLiteral("Warning"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("errorText"));
    // Failure texts may come from the server: never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(MaterialColors::css(MaterialColors::red)));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // Hidden explicitly, so showing the parent does not reveal an empty line.
    setVisible(false);
}

void ErrorLineWidget::setErrorText(const QString& text)
{
    // "Disk full" becomes "Error: Disk full"; an empty text stays empty, without the prefix.
    m_text->setText(text.isEmpty() ? QString() : QStringLiteral("Error: ") + text);
    m_text->setAccessibleName(m_text->text());
    setVisible(!text.isEmpty());
}

// isHidden() looks at this widget's own state, so the text is also returned while the parent
// window is not yet shown.
QString ErrorLineWidget::shownText() const { return isHidden() ? QString() : m_text->text(); }
