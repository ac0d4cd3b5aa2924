#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The platform's file-save dialog, opened modal over the parent's window and awaited. Any file
// type is allowed; the proposed name starts in the Documents folder.
class FileSaveDialog {
public:
    FileSaveDialog() = delete;

    // The chosen path, or "" when the dialog was cancelled.
    static QCoro::Task<QString> ask(QWidget* parent, QString title, QString proposedName);

    // Test hook: the next ask() shows nothing and answers `path` ("" = cancelled) at once.
    static void setNextAnswer(const QString& path);
    static QString lastTitle();
    static QString lastProposedName();
};
