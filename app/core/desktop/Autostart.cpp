/*
 * Switches starting at login on and off by creating or removing a single entry, and reads the
 * setting back by looking for that entry. On Windows it is a registry value holding the quoted
 * program path; elsewhere it is a desktop entry file whose text desktopEntry() builds. Both
 * platforms take the path from programPath(), which falls back to the running program.
 */
#include "core/desktop/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace {

const QString kEntryName = QStringLiteral("dev.benchly.Benchly.desktop");
const QString kRunKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunValue = QStringLiteral("Benchly");

QString programPath(const QString& program)
{
    return QDir::toNativeSeparators(program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
}

// A path as one argument of a desktop entry's Exec key: in double quotes, with ", `, $ and \
// escaped by a backslash, and that backslash escaped again for the string value.
QString quotedForExec(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        // One backslash becomes four, and continue keeps the append below from adding a fifth.
        if (c == u'\\') {
            quoted += QStringLiteral("\\\\\\\\"); // four: quoting, then the string's own escape
            continue;
        }
        // The character itself follows from the append below, so $ becomes two backslashes and $.
        if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\");
        // Percent introduces a field code in Exec, so "50%" has to be written as "50%%".
        if (c == u'%')
            quoted += u'%'; // a literal percent sign is written twice
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

} // namespace

QString Autostart::desktopEntryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is ignored like an unset one, so the entry's place does not depend on the
    // working directory.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + kEntryName;
}

QString Autostart::desktopEntry(const QString& program)
{
    QString exec = quotedForExec(programPath(program));
    // A line break inside the path would end the Exec line and let the rest be read as further
    // lines of the entry.
    exec.replace(u'\n', u' ').replace(u'\r', u' ');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Benchly\n"
                          "Comment=Presence board and work timer\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

bool Autostart::isEnabled()
{
#ifdef Q_OS_WIN
    // NativeFormat makes QSettings take the name as a registry path and not as a file name.
    return QSettings(kRunKey, QSettings::NativeFormat).contains(kRunValue);
#else
    return QFileInfo::exists(desktopEntryPath());
#endif
}

bool Autostart::setEnabled(bool enabled, const QString& program)
{
#ifdef Q_OS_WIN
    QSettings run(kRunKey, QSettings::NativeFormat);
    // The quotes keep a path with spaces together as one program name.
    if (enabled)
        run.setValue(kRunValue, u'"' + programPath(program) + u'"');
    else
        run.remove(kRunValue);
    // Writes the pending change out now, so that status() below also covers a failure to store it.
    run.sync();
    return run.status() == QSettings::NoError;
#else
    const QString path = desktopEntryPath();
    // Switching off an entry that does not exist counts as success.
    if (!enabled)
        return !QFileInfo::exists(path) || QFile::remove(path);
    // The autostart directory may not exist yet, and QSaveFile does not create it; mkpath() also
    // succeeds when it is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    const QByteArray bytes = desktopEntry(program).toUtf8();
    // Stops at the first failed step, so commit() is not reached after a short write and an
    // earlier entry stays as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
#endif
}
