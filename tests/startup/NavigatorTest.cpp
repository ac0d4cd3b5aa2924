// The navigator: named routes, and pages that hand a result back to whoever opened them.
#include "gui/widgets/Navigator.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Routes are registered as factories for plain named widgets, and the object name of the top page
// tells which one is open. A coroutine waits for the pushed page's result and stores it in an
// optional owned by the test. An empty optional therefore means the page is still open, while an
// optional holding an invalid QVariant means it was closed without a result. The tests wait with a
// time limit, so the result may arrive through the event loop.
QWidget* page(const char* name)
{
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The route is a copy because the caller's temporary string is gone once the coroutine is
// suspended. The navigator and the result are references and must outlive the wait.
QCoro::Task<> openAndKeep(Navigator& navigator, QString route, std::optional<QVariant>& result)
{
    result = co_await navigator.pushNamed(route);
}

TEST(NavigatorTest, PushedPageResolvesWithTheResultItIsPoppedWith)
{
    Navigator navigator;
    navigator.addRoute("/", [] { return page("Home"); });
    navigator.addRoute("/addTeam", [] { return page("Create"); });
    navigator.resetTo("/");

    std::optional<QVariant> result;
    auto opened = openAndKeep(navigator, "/addTeam", result);
    EXPECT_EQ(navigator.topPage()->objectName(), "Create");
    EXPECT_FALSE(result.has_value());

    EXPECT_TRUE(navigator.pop(QVariant(QStringLiteral("created"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(result->toString(), "created");
    EXPECT_EQ(navigator.topPage()->objectName(), "Home");
    EXPECT_FALSE(navigator.pop()) << "the first page stays";
}

TEST(NavigatorTest, ResetResolvesOpenPagesWithoutAResult)
{
    Navigator navigator;
    navigator.addRoute("/", [] { return page("Home"); });
    navigator.addRoute("/joinTeam", [] { return page("Join"); });
    navigator.resetTo("/");
    std::optional<QVariant> result;
    auto opened = openAndKeep(navigator, "/joinTeam", result);
    navigator.resetTo("/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(result->isValid());
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.topPage()->objectName(), "Home");
}

TEST(NavigatorTest, UnknownRouteIsRefused)
{
    Navigator navigator;
    EXPECT_THROW(navigator.resetTo("/nowhere"), std::invalid_argument);
    EXPECT_FALSE(navigator.hasRoute("/nowhere"));
}

} // namespace
