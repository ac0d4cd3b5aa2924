/*
 * Hands out one function-local static by reference, shared by every caller.
 */
#include "core/models/GlobalVar.h"

GlobalVar& GlobalVar::instance()
{
    static GlobalVar globalVar;
    return globalVar;
}
