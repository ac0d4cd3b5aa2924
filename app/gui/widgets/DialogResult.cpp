/*
 * Turns the end of a dialog into an awaitable result code. Both the finished and the destroyed
 * signal feed one shared promise, and whichever comes first decides the result.
 */
#include "gui/widgets/DialogResult.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

QCoro::Task<int> DialogResult::of(QDialog* dialog)
{
    struct State {
        QPromise<int> promise;
        bool done = false;
        void finish(int code)
        {
            // A dialog that finishes is usually destroyed afterwards; the flag keeps that second
            // signal from replacing the code.
            if (done)
                return;
            done = true;
            promise.addResult(code);
            promise.finish();
        }
    };
    // Both lambdas hold the state, so it lives as long as either connection.
    auto state = std::make_shared<State>();
    state->promise.start();
    QFuture<int> future = state->promise.future();
    QObject::connect(dialog, &QDialog::finished, dialog, [state](int code) { state->finish(code); });
    QObject::connect(dialog, &QObject::destroyed, [state] { state->finish(QDialog::Rejected); });
    co_return co_await future;
}
