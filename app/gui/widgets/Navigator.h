#pragma once

#include <QHash>
#include <QPromise>
#include <QStackedWidget>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The screen tree: a stack of pages with a table of named routes. A pushed page stays on top
// until it is popped; the push resolves with the result the page was popped with.
class Navigator final : public QStackedWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    explicit Navigator(QWidget* parent = nullptr);
    // Pushes still open resolve with an invalid QVariant.
    ~Navigator() override;

    void addRoute(const QString& route, PageFactory factory);
    bool hasRoute(const QString& route) const;
    QStringList routes() const;

    // Opens the page of `route` on top; throws std::invalid_argument for an unknown route.
    QCoro::Task<QVariant> pushNamed(const QString& route);
    // Opens `page` on top (the navigator takes it over).
    QCoro::Task<QVariant> push(QWidget* page);
    // Closes the top page (never the last one) and resolves its push with `result`.
    bool pop(const QVariant& result = {});
    // Drops every page (their pushes resolve with an invalid QVariant) and opens the page of
    // `route` as the only one.
    void resetTo(const QString& route);

    QWidget* topPage() const;
    int depth() const { return count(); }
    // The navigator that holds `widget`, or nullptr.
    static Navigator* of(QWidget* widget);
    // The navigator of the board's window, as the entry point sets it; nullptr while there is
    // none (not started yet, or stopped).
    static Navigator* root();
    static void setRoot(Navigator* navigator);
    // Pops `page` with `result` when it is the top page of its navigator; a page that was
    // already closed (or covered by another) leaves every page as it is.
    static bool popIfTop(QWidget* page, const QVariant& result = {});

signals:
    void popped(QWidget* page, const QVariant& result);

private:
    QWidget* create(const QString& route) const;
    void resolve(QWidget* page, const QVariant& result);

    QHash<QString, PageFactory> m_routes;
    QHash<QWidget*, std::shared_ptr<QPromise<QVariant>>> m_pending;
};
