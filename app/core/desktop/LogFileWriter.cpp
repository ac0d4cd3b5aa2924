/*
 * Strips the markers from a copy of the text, writes it, and turns any failed step into one
 * exception.
 */
#include "core/desktop/LogFileWriter.h"

#include <QSaveFile>

#include <stdexcept>

void LogFileWriter::save(const QString& path, const QString& text)
{
    QString plain = text;
    plain.remove(QStringLiteral("&nbsp;"));
    const QByteArray bytes = plain.toUtf8();

    QSaveFile file(path);
    // A failed open or short write skips commit(), the step that replaces the target.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
}
