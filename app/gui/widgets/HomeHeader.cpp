/*
 * Builds the header row and turns mouse input on it into signals. The buttons forward their
 * clicks, while a left press on the rest of the header goes through pressed and drag-started
 * states to emit dragStarted, dragMoved and dragEnded. The mouse handlers neither move the window
 * nor change the header's look; setDragging() is the separate call that switches the settings
 * button's icon and colour.
 */
#include "gui/widgets/HomeHeader.h"

#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {

#ifdef Q_OS_MACOS
constexpr bool kSystemWindowButtons = true;
#else
constexpr bool kSystemWindowButtons = false;
#endif

const QChar kIconClose(MaterialIcon::close);
const QChar kIconMinimize(MaterialIcon::minimize);
const QChar kIconSettings(MaterialIcon::settings);
const QChar kIconOpenWith(MaterialIcon::openWith);

// The icon is a character drawn in the icon font, so iconPixels sets its size independently of the
// button's. Without focus, a click leaves the keyboard focus where it was.
QToolButton* iconButton(QWidget* parent, const char* objectName, QChar icon, const QString& tooltip, QSize size,
                        int iconPixels)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setText(icon);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(MaterialIcon::font(iconPixels));
    return button;
}

// A radius of half the button's side makes a circle: 22 / 2 = 11 for the window buttons, 10 / 2 =
// 5 for the dot.
QString roundButtonStyle(QRgb colour, int radius)
{
    return QStringLiteral("QToolButton { background-color: %1; color: white; border: none; border-radius: %2px; "
                          "padding: 0; }")
        .arg(MaterialColors::css(colour))
        .arg(radius);
}

} // namespace

HomeHeader::HomeHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homeHeader"));
    setFixedHeight(stripHeight);
    auto* row = new QHBoxLayout(this);
    // The strip's 30 pixels less 3 above and 3 below leave 24, exactly the settings button's
    // height.
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(6);

    // With system window buttons the row only leaves 70 pixels free; m_close and m_minimize then
    // stay null, and so do the results of their accessors.
    if (kSystemWindowButtons) {
        row->addSpacing(70);
    } else {
        const QSize round(windowButtonSize, windowButtonSize);
        m_close = iconButton(this, "closeAppButton", kIconClose, QStringLiteral("Close app"), round, 16);
        m_close->setStyleSheet(roundButtonStyle(MaterialColors::red, windowButtonSize / 2));
        connect(m_close, &QToolButton::clicked, this, &HomeHeader::closeClicked);
        row->addWidget(m_close);
        m_minimize = iconButton(this, "minimizeAppButton", kIconMinimize, QStringLiteral("Minimize app"), round, 16);
        m_minimize->setStyleSheet(roundButtonStyle(MaterialColors::orange, windowButtonSize / 2));
        connect(m_minimize, &QToolButton::clicked, this, &HomeHeader::minimizeClicked);
        row->addWidget(m_minimize);
    }

    m_settings = iconButton(this, "settingsButton", kIconSettings, QStringLiteral("Settings"),
                            QSize(settingsButtonWidth, settingsButtonHeight), 18);
    connect(m_settings, &QToolButton::clicked, this, &HomeHeader::settingsClicked);
    row->addWidget(m_settings);
    // Gives the button its first icon and style, so it must come after m_settings is created.
    setDragging(false);

    m_newVersion = new QToolButton(this);
    m_newVersion->setObjectName(QStringLiteral("newVersionDot"));
    m_newVersion->setToolTip(QStringLiteral("Available new version"));
    m_newVersion->setAccessibleName(m_newVersion->toolTip());
    m_newVersion->setFixedSize(newVersionDotSize, newVersionDotSize);
    m_newVersion->setCursor(Qt::PointingHandCursor);
    m_newVersion->setFocusPolicy(Qt::NoFocus);
    m_newVersion->setStyleSheet(roundButtonStyle(MaterialColors::green, newVersionDotSize / 2));
    connect(m_newVersion, &QToolButton::clicked, this, &HomeHeader::newVersionClicked);
    row->addWidget(m_newVersion);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    m_version->setTextFormat(Qt::PlainText);
    QFont font(QString::fromLatin1(DarkTheme::fontFamily));
    font.setPixelSize(10);
    m_version->setFont(font);
    m_version->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 77);"));
    // Presses on the label fall through to the header, so the window can be dragged by the version
    // text too.
    m_version->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_version);
    row->addStretch(1);
    setVersion(QString());
}

void HomeHeader::setDragging(bool dragging)
{
    // m_dragging starts out false, so without m_styled the constructor's setDragging(false) would
    // return here and leave the button unstyled.
    if (m_styled && m_dragging == dragging)
        return;
    m_styled = true;
    m_dragging = dragging;
    m_settings->setText(dragging ? kIconOpenWith : kIconSettings);
    m_settings->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; color: white; border: none; border-radius: 4px; "
                       "padding: 0; }")
            .arg(MaterialColors::css(dragging ? MaterialColors::red : MaterialColors::blue)));
}

void HomeHeader::setNewVersionAvailable(bool available)
{
    // Visibility is judged relative to the header, so the comparison also holds while the header
    // itself is not on screen.
    if (m_newVersion->isVisibleTo(this) != available)
        m_newVersion->setVisible(available);
}

void HomeHeader::setVersion(const QString& version)
{
    const QString text = QStringLiteral("Ver ") + version;
    if (m_version->text() != text) {
        m_version->setText(text);
        m_version->setAccessibleName(text);
    }
}

void HomeHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // A press alone is no drag yet: a click on the header keeps the header as it is.
    m_pressed = true;
    m_dragStarted = false;
    // Kept in header coordinates; it serves both to measure the distance and as the drag's offset.
    m_pressAt = event->position();
    event->accept();
}

void HomeHeader::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    if (!m_dragStarted) {
        // Horizontal and vertical travel are added: with a drag distance of 10, a move of 6 right
        // and 3 down (9) is still a click, and 6 and 4 starts the drag.
        if ((event->position() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        // The window is dragged by the point where the pointer went down.
        m_dragStarted = true;
        // The move that crosses the distance emits dragStarted and then dragMoved, so a listener
        // has the offset before the first move.
        emit dragStarted(QPointF(mapTo(window(), m_pressAt.toPoint())));
    }
    emit dragMoved();
    event->accept();
}

void HomeHeader::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag goes to the base class and leaves the drag running.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // dragEnded is emitted only after a dragStarted, so a plain click emits neither.
    if (m_dragStarted) {
        m_dragStarted = false;
        emit dragEnded();
    }
    event->accept();
}
