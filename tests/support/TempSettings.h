#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// Opens SettingsApp on an INI file in a fresh temporary folder for the lifetime of the object,
// so a test never touches the user's real settings.
class TempSettings {
public:
    // iniText, when given, is written as the file's content before the store opens it
    // (as if left by an earlier run or edited by hand).
    explicit TempSettings(const QByteArray& iniText = {});
    // values, keyed by setting, are written as text into the file before the store opens it.
    explicit TempSettings(const QMap<QString, QString>& values);
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;

    // Path of the INI file (it may not exist until the first write).
    QString filePath() const { return m_filePath; }
    // The value of a key as a new process would read it from the file on disk, as text;
    // a null QString when the key is not in the file.
    QString valueOnDisk(const QString& key) const;

private:
    QTemporaryDir m_dir;
    QString m_filePath;
};
