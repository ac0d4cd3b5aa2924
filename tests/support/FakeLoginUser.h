#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

// The user object of the fake login manager (org.freedesktop.login1.User at ".../user/self"):
// its Display property names the user's graphical session as (id, object path).
class FakeLoginUser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.User")
public:
    struct SessionRef {
        QString id;
        QDBusObjectPath path;
    };
    Q_PROPERTY(SessionRef Display READ display)

    // Registers the property's type with Qt D-Bus; once per program, before the first export.
    static void registerTypes();

    SessionRef display() const { return m_display; }
    void setDisplay(const QString& id, const QString& path) { m_display = { id, QDBusObjectPath(path) }; }

private:
    SessionRef m_display { QString(), QDBusObjectPath(QStringLiteral("/")) };
};

Q_DECLARE_METATYPE(FakeLoginUser::SessionRef)

QDBusArgument& operator<<(QDBusArgument& argument, const FakeLoginUser::SessionRef& session);
const QDBusArgument& operator>>(const QDBusArgument& argument, FakeLoginUser::SessionRef& session);
