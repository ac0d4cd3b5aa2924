#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

// Awaits the end of an opened dialog: its result code, or QDialog::Rejected when the dialog is
// destroyed first (its parent went away), so the awaiting coroutine always resumes.
class DialogResult {
public:
    DialogResult() = delete;
    static QCoro::Task<int> of(QDialog* dialog);
};
