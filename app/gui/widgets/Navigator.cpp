/*
 * Keeps pages in a stack whose last index is the top, and a promise in m_pending for each pushed
 * page. push() suspends on that promise; pop(), resetTo() and the destructor finish it through
 * resolve().
 */
#include "gui/widgets/Navigator.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {

// A QPointer turns null when its navigator is destroyed, so root() never returns a dangling
// pointer.
QPointer<Navigator> g_root;

} // namespace

Navigator::Navigator(QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("Navigator"));
}

Navigator::~Navigator()
{
    // A copy of the keys, because resolve() removes entries from m_pending during the loop.
    const auto pages = m_pending.keys();
    for (QWidget* page : pages)
        resolve(page, QVariant());
}

void Navigator::addRoute(const QString& route, PageFactory factory) { m_routes.insert(route, std::move(factory)); }

bool Navigator::hasRoute(const QString& route) const { return m_routes.contains(route); }

QStringList Navigator::routes() const { return m_routes.keys(); }

QWidget* Navigator::create(const QString& route) const
{
    const auto found = m_routes.constFind(route);
    if (found == m_routes.constEnd())
        throw std::invalid_argument("unknown route: " + route.toStdString());
    return (*found)();
}

// Not a coroutine itself: an unknown route throws at the call, before there is a task to await.
QCoro::Task<QVariant> Navigator::pushNamed(const QString& route) { return push(create(route)); }

QCoro::Task<QVariant> Navigator::push(QWidget* page)
{
    addWidget(page);
    setCurrentWidget(page);
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    m_pending.insert(page, promise);
    // The local shared pointer keeps the promise alive after resolve() has taken it out of the
    // map.
    const QVariant result = co_await promise->future();
    co_return result;
}

void Navigator::resolve(QWidget* page, const QVariant& result)
{
    // Taking the entry out means a push resolves once. A page opened by resetTo() has no entry and
    // gives null here.
    const std::shared_ptr<QPromise<QVariant>> promise = m_pending.take(page);
    if (!promise)
        return;
    promise->addResult(result);
    promise->finish();
}

bool Navigator::pop(const QVariant& result)
{
    if (count() <= 1)
        return false;
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    // The page has left the stack before its push resumes, and deleteLater() keeps it valid for
    // the handlers of popped().
    resolve(page, result);
    emit popped(page, result);
    page->deleteLater();
    return true;
}

void Navigator::resetTo(const QString& route)
{
    // Created first, so that an unknown route throws while the old pages are still in place.
    QWidget* page = create(route);
    // Every page that goes resolves its push, with no result.
    while (count() > 0) {
        QWidget* old = widget(count() - 1);
        removeWidget(old);
        resolve(old, QVariant());
        emit popped(old, QVariant());
        old->deleteLater();
    }
    addWidget(page);
    setCurrentWidget(page);
}

QWidget* Navigator::topPage() const { return count() > 0 ? widget(count() - 1) : nullptr; }

Navigator* Navigator::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w))
            return navigator;
    }
    return nullptr;
}

Navigator* Navigator::root() { return g_root; }

void Navigator::setRoot(Navigator* navigator) { g_root = navigator; }

bool Navigator::popIfTop(QWidget* page, const QVariant& result)
{
    Navigator* navigator = of(page);
    return navigator && navigator->topPage() == page && navigator->pop(result);
}
