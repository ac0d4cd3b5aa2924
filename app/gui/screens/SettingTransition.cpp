#include "gui/screens/SettingTransition.h"

#include "core/models/GlobalVar.h"
#include "platform/IWindowManager.h"
#include "platform/Platform.h"
#include "gui/widgets/Navigator.h"
#include "gui/screens/SettingPage.h"

#include <QPointer>

QCoro::Task<> SettingTransition::run(Navigator& navigator, std::function<void()> onReturn,
                                     std::function<QWidget*()> makePage)
{
    // The frame first: should it fail (the time log not open yet), the board stays as it is.
    QWidget* page = makePage ? makePage() : new SettingPage;
    GlobalVar& global = GlobalVar::instance();
    IWindowManager& window = Platform::windowManager();
    global.isHomeScreen = false;
    global.homeWindowPosition = window.position();
    window.setSize(QSizeF(kWidth, kHeight));
    window.center();

    QPointer<Navigator> alive(&navigator);
    co_await navigator.push(page);

    global.isHomeScreen = true;
    // The navigator goes when the application stops; its services may be gone with it.
    if (!alive)
        co_return;
    Platform::windowManager().setPosition(global.homeWindowPosition);
    if (onReturn)
        onReturn();
}
