/*
 * Parses Markdown in a job given to onWorker and suspends the calling coroutine until the document
 * is ready.
 */
#include "gui/widgets/MarkdownRenderer.h"

#include "core/async/Worker.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QThread>

#include <qcoro/qcorofuture.h>

QCoro::Task<QTextDocument*> MarkdownRenderer::build(QString markdown)
{
    QThread* home = QThread::currentThread();
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    auto job = [markdown = std::move(markdown), home]() {
        auto* document = new QTextDocument;
        document->setMarkdown(markdown);
        // Only the thread an object lives on can push it to another, so the job does this before
        // returning.
        document->moveToThread(home);
        return document;
    };
    QFuture<QTextDocument*> future = onWorker(std::move(job));
    QTextDocument* document = co_await future;
    co_return document;
}
