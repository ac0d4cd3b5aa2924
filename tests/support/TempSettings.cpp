/*
 * Gives SettingsApp an INI file in a temporary folder, optionally filled beforehand, and reads
 * values back from the disk. Both constructors must finish writing before they call initAt(),
 * since the store is to find the prepared content when it opens the file.
 */
#include "TempSettings.h"

#include "core/records/SettingsApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

#include <stdexcept>

namespace {
// Called from the initialiser lists, which works because m_dir is declared before m_filePath.
QString settingsPathIn(const QTemporaryDir& dir)
{
    if (!dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the settings");
    return dir.filePath(QStringLiteral("benchly/benchly.ini"));
}
} // namespace

TempSettings::TempSettings(const QByteArray& iniText)
    : m_filePath(settingsPathIn(m_dir))
{
    // A null array means no file at all, while an empty but non-null one creates an empty file.
    if (!iniText.isNull()) {
        // QFile does not create missing folders.
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        QFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(iniText) != iniText.size())
            throw std::runtime_error("cannot write the settings file");
    }
    SettingsApp::initAt(m_filePath);
}

TempSettings::TempSettings(const QMap<QString, QString>& values)
    : m_filePath(settingsPathIn(m_dir))
{
    {
        // The inner scope ends the QSettings object, which writes its values to the file before
        // SettingsApp opens it.
        QSettings file(m_filePath, QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(it.key(), it.value());
    }
    SettingsApp::initAt(m_filePath);
}

QString TempSettings::valueOnDisk(const QString& key) const
{
    // QSettings shares one in-memory copy per file path inside a process; reading a copy of
    // the file under a new name makes sure the answer comes from the disk.
    const QString copy = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ini"));
    if (QFile::exists(m_filePath) && !QFile::copy(m_filePath, copy))
        throw std::runtime_error("cannot copy the settings file");
    // If the settings file does not exist, nothing was copied and the value comes back invalid,
    // hence a null string.
    const QVariant value = QSettings(copy, QSettings::IniFormat).value(key);
    QFile::remove(copy);
    return value.isValid() ? value.toString() : QString();
}
