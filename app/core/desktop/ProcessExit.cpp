/*
 * Ends the process through a replaceable function kept in a function-local static; while that is
 * empty, the application object's event loop ends instead.
 */
#include "core/desktop/ProcessExit.h"

#include <QCoreApplication>

namespace {

std::function<void(int)>& hook()
{
    static std::function<void(int)> installed;
    return installed;
}

} // namespace

void ProcessExit::exit(int code)
{
    if (hook())
        hook()(code);
    else
        QCoreApplication::exit(code);
}

void ProcessExit::setHook(std::function<void(int)> replacement) { hook() = std::move(replacement); }
