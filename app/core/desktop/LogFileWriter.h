#pragma once

#include <QString>

// Writes an exported log: the text as UTF-8 without its "&nbsp;" blank-line markers. The file
// is replaced atomically (written beside it, then renamed over it), so a failed write leaves the
// earlier file whole.
class LogFileWriter {
public:
    LogFileWriter() = delete;

    // Throws std::runtime_error with the reason when the file cannot be written.
    static void save(const QString& path, const QString& text);
};
