/*
 * Lets Qt D-Bus carry a SessionRef as a structure of a string and an object path; writer and
 * reader must keep the same field order.
 */
#include "FakeLoginUser.h"

#include <QDBusMetaType>

void FakeLoginUser::registerTypes() { qDBusRegisterMetaType<SessionRef>(); }

QDBusArgument& operator<<(QDBusArgument& argument, const FakeLoginUser::SessionRef& session)
{
    argument.beginStructure();
    argument << session.id << session.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, FakeLoginUser::SessionRef& session)
{
    argument.beginStructure();
    argument >> session.id >> session.path;
    argument.endStructure();
    return argument;
}
