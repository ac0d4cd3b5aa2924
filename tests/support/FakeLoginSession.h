#pragma once

#include <QObject>

// One session object of the fake login manager (org.freedesktop.login1.Session): the Lock and
// Unlock signals and the LockedHint property. FakeLoginManager exports it and announces the
// property's changes.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool lockedHint() const { return m_lockedHint; }
    void setLockedHintValue(bool locked) { m_lockedHint = locked; }

signals:
    void Lock();
    void Unlock();

private:
    bool m_lockedHint = false;
};
