/*
 * Passes window calls on to the wrapped window manager, then fits the window back into the
 * engine's view. The order matters: embedding first would let the wrapped call undo it. Calls that
 * leave parent and geometry alone are forwarded in the header without this step.
 */
#include "EmbeddedWindowManager.h"

#include "EmbedInView.h"

// The manager and the view are held by reference and must outlive this object.
EmbeddedWindowManager::EmbeddedWindowManager(IWindowManager& inner, QWidget& view, std::function<void(QWidget*)> shown)
    : m_inner(inner)
    , m_view(view)
    , m_shown(std::move(shown))
{ }

void EmbeddedWindowManager::embed() { embedInView(m_view, m_inner.window()); }

void EmbeddedWindowManager::attach(QWidget* window)
{
    m_inner.attach(window);
    embed();
}

void EmbeddedWindowManager::waitUntilReadyToShow(std::function<void()> ready)
{
    // Embeds before calling ready, so the application's callback finds its window already in the
    // view. The callback captures this object, which must still exist when it runs.
    m_inner.waitUntilReadyToShow([this, ready = std::move(ready)] {
        embed();
        ready();
    });
}

// The application may make its window a top-level one again: put it back.
void EmbeddedWindowManager::setFrameless(bool frameless)
{
    m_inner.setFrameless(frameless);
    embed();
}

void EmbeddedWindowManager::setAlwaysOnTop(bool onTop)
{
    m_inner.setAlwaysOnTop(onTop);
    embed();
}

void EmbeddedWindowManager::setSkipTaskbar(bool skip)
{
    m_inner.setSkipTaskbar(skip);
    embed();
}

void EmbeddedWindowManager::setResizable(bool resizable)
{
    m_inner.setResizable(resizable);
    embed();
}

void EmbeddedWindowManager::setPosition(const QPointF& topLeft)
{
    m_inner.setPosition(topLeft);
    embed();
}

void EmbeddedWindowManager::setSize(const QSizeF& size)
{
    m_inner.setSize(size);
    embed();
}

void EmbeddedWindowManager::center()
{
    m_inner.center();
    embed();
}

void EmbeddedWindowManager::show()
{
    m_inner.show();
    embed();
    // Reported after embedding, so the receiver gets the window at its final size.
    if (QWidget* board = m_inner.window())
        m_shown(board);
}

void EmbeddedWindowManager::restore()
{
    m_inner.restore();
    embed();
}
