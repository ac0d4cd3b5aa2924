/*
 * Asks the user where to save a file and returns the path to the awaiting coroutine. A prepared
 * answer, if there is one, is used up in place of the dialog; the last title and proposed name are
 * recorded in either case.
 */
#include "gui/widgets/FileSaveDialog.h"

#include "gui/widgets/DialogResult.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace {

// An optional, because an empty string is itself an answer, meaning cancelled; nullopt means that
// none is prepared.
std::optional<QString> g_nextSaveAnswer;
QString g_saveLastTitle;
QString g_saveLastProposedName;

} // namespace

QCoro::Task<QString> FileSaveDialog::ask(QWidget* parent, QString title, QString proposedName)
{
    g_saveLastTitle = title;
    g_saveLastProposedName = proposedName;
    if (auto answer = std::exchange(g_nextSaveAnswer, std::nullopt))
        co_return *answer;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(parent, title, QDir(folder).filePath(proposedName), QStringLiteral("Any file (*)"));
    dialog->setObjectName(QStringLiteral("fileSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QStringList chosen;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [&chosen](const QStringList& files) { chosen = files; });
    // The lambda above writes into a local of this coroutine, which stays alive in its frame while
    // suspended here.
    const int result = co_await DialogResult::of(dialog);
    co_return result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QString();
}

void FileSaveDialog::setNextAnswer(const QString& path) { g_nextSaveAnswer = path; }

QString FileSaveDialog::lastTitle() { return g_saveLastTitle; }

QString FileSaveDialog::lastProposedName() { return g_saveLastProposedName; }
