// Saving the history list to a text file and loading it back.
#include "app/Window1.h"
#include "history/HistoryRow.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"

#include <QDir>
#include <QTreeWidget>

namespace {
const QString kTextFileType = QStringLiteral("Text (*.txt)");
} // namespace

void Window1::Save_History_Action() {
    const QString path = dialogs().saveFile(this, QStringLiteral("History.txt"), kTextFileType);
    if (path.isEmpty())
        return;
    const QString failure = WriteHistoryFile(path, HistoryRows(User_LB));
    if (!failure.isEmpty())
        dialogs().messageBox(this, QStringLiteral("The history file could not be saved:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
}

void Window1::Load_History_Action() {
    const QString path = dialogs().openFile(this, kTextFileType);
    if (path.isEmpty())
        return;
    // Read before asking: a file that cannot be read must not cost the user the current list.
    // A large file shows progress and may be cancelled; the list is untouched until the end.
    QList<HistoryRow> rows;
    auto progress = dialogs().progress(
        this, QStringLiteral("Reading %1").arg(ShownText(QDir::toNativeSeparators(path))));
    const QString failure = ReadHistoryFile(path, &rows, [&](qint64 done, qint64 total) {
        progress->setValue(done, total);
        return !progress->wasCancelled();
    });
    const bool cancelled = progress->wasCancelled();
    progress.reset();
    if (cancelled)
        return;
    if (!failure.isEmpty()) {
        dialogs().messageBox(this, QStringLiteral("The history file could not be read:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
        return;
    }
    Dialogs::MessageDialog question;
    question.icon = Dialogs::Icon::Caution;
    question.message = QStringLiteral("Do you want to append the saved history to your current "
                                      "history list, or replace the current history list");
    question.actionCaption = QStringLiteral("Append");
    question.alternateCaption = QStringLiteral("Replace");
    question.cancelButton = false;
    if (dialogs().messageDialog(this, question) == Dialogs::Answer::Alternate)
        ClearHistoryRows(User_LB);
    AppendHistoryRows(User_LB, rows);
}
