// avatar_row_shot [avatar size] [--two-lines]: a window with one avatar in every status, for
// looking at under Xvfb (not a test). The settings live in a throw-away folder.
#include "gui/theme/DarkTheme.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "gui/widgets/AvatarWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>

// Opens a window with a row of avatars that differ in status, name and watch, sized by the command
// line, and runs until it is closed. Settings come first, because the avatars take their size and
// name layout from them; each watch is added before its avatar is built.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    DarkTheme::apply(application);
    QTemporaryDir settings;
    SettingsApp::initAt(settings.filePath(QStringLiteral("benchly.ini")));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && arguments[1].toDouble() > 0)
        SettingsApp::setAvatarSize(arguments[1].toDouble());
    SettingsApp::setIsUsernameTwoLines(arguments.contains(QStringLiteral("--two-lines")));
    // Sizes worked out before the two settings changed would otherwise stay in use.
    Sizer::clearCache();

    struct Shown {
        int status;
        const char* name;
        bool watched;
    };
    // Code 5 has no look of its own. The last three entries try an empty name, markup and a long
    // name.
    const Shown row[] = {
        { 0, "None", false },      { 1, "Working", false },   { 2, "Pause", false },
        { 3, "Off", false },       { 10, "Overtime", false }, { 11, "Busy", false },
        { 30, "Vacation", false }, { 31, "Sick", false },     { 32, "No link", false },
        { 5, "Code 5", false },    { 2, "Watched", true },    { 11, "Busy watched", true },
        { 1, "", false },          { 1, "<b>x</b>", false },  { 1, "Bartholomew Featherstonehaugh", false },
    };
    QWidget window;
    window.setWindowTitle(QStringLiteral("Avatars"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    int index = 0;
    for (const Shown& shown : row) {
        User user;
        user.name = QString::fromUtf8(shown.name);
        // Watches are kept by hash, so each avatar needs its own. With a shared hash, the bell
        // would appear on unwatched avatars too.
        user.hash = QStringLiteral("user-%1").arg(index++);
        user.status = static_cast<benchly::StatusCode>(shown.status);
        if (shown.watched)
            Notify::instance().addNotify(user, Team { QStringLiteral("T"), QStringLiteral("T1"), QString() });
        layout->addWidget(new AvatarWidget(user), 0, Qt::AlignTop);
    }
    window.show();
    return application.exec();
}
