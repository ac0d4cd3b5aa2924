// Drawing one avatar (AvatarWidget::draw) into a QImage, at the default sizes:
//   Redraw/<status>: the steady state of the board's once-a-second redraw (nothing changed
//                    since the last draw, so the composed picture and the name are reused).
//   Changed:         every draw follows a status change, so the picture layer is composed again.
// Runs on the offscreen platform with the application's theme and fonts.
#include "gui/theme/DarkTheme.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "gui/widgets/AvatarWidget.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

User member(int status)
{
    User user;
    user.name = QStringLiteral("Margarethe Olsen");
    user.hash = QStringLiteral("bench-user");
    user.status = static_cast<benchly::StatusCode>(status);
    return user;
}

void Redraw(benchmark::State& state)
{
    AvatarWidget avatar(member(int(state.range(0))));
    QImage image(avatar.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (auto _ : state)
        avatar.draw(painter);
    painter.end();
}
BENCHMARK(Redraw)->Arg(1)->Arg(0)->Arg(11)->Arg(30)->Unit(benchmark::kMicrosecond);

void Changed(benchmark::State& state)
{
    AvatarWidget avatar(member(1));
    QImage image(avatar.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    int status = 1;
    for (auto _ : state) {
        status = status == 1 ? 3 : 1;
        avatar.setUser(member(status));
        avatar.draw(painter);
    }
    painter.end();
}
BENCHMARK(Changed)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DarkTheme::apply(application);
    QTemporaryDir settings;
    SettingsApp::initAt(settings.filePath(QStringLiteral("benchly.ini")));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
