/*
 * Lays out a heading row above a horizontal line, with the help button created just when a help
 * path is given. Everything is built in the constructor and parented to the header, which
 * therefore frees it. The one later action is a click on the button, which passes the path to
 * ProductSite.
 */
#include "gui/widgets/SettingSectionHeader.h"

#include "gui/theme/DarkTheme.h"
#include "core/desktop/ProductSite.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

SettingSectionHeader::SettingSectionHeader(const QString& title, const QString& helpPath, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionHeader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(title, this);
    // A title containing characters such as < or & is shown literally instead of being read as
    // markup.
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSize(13);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    row->addWidget(heading);
    if (!helpPath.isEmpty()) {
        auto* help = new QToolButton(this);
        help->setObjectName(QStringLiteral("helpButton"));
        help->setText(QStringLiteral("info"));
        help->setFont(QFont(QString::fromLatin1(DarkTheme::iconFontFamily), 14));
        help->setToolTip(QStringLiteral("Open help"));
        help->setAccessibleName(QStringLiteral("Open help"));
        help->setProperty("helpPath", helpPath);
        help->setAutoRaise(true);
        // The path is captured by value because the constructor's reference may be gone when the
        // click comes.
        connect(help, &QToolButton::clicked, this, [helpPath] { ProductSite::open(helpPath); });
        row->addWidget(help);
    }
    row->addStretch(1);
    layout->addLayout(row);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #616161;"));
    layout->addWidget(divider);
}
