#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QTextDocument;

// Parses Markdown into a text document on a worker thread: a long log (years of days) takes far
// longer to parse than the window may stand still. The document comes back living on the calling
// thread, without a parent; the caller owns it.
class MarkdownRenderer {
public:
    MarkdownRenderer() = delete;
    static QCoro::Task<QTextDocument*> build(QString markdown);
};
