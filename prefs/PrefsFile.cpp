// The preferences file carries the history list from one run to the next.
#include "app/Window1.h"
#include "history/HistoryRow.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

namespace {
const QString kPrefFileName = QStringLiteral("HXT-2416 Desktop.pref");
} // namespace

void Window1::OpenPrefFile() {
    const QString folder = storage().preferencesFolder();
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(kPrefFileName);
    if (!QFileInfo::exists(path))
        return; // first run
    QList<HistoryRow> rows;
    const QString failure = ReadHistoryFile(path, &rows);
    if (!failure.isEmpty()) {
        prefsUnreadable_ = true;
        dialogs().messageBox(this, QStringLiteral("The saved history list could not be read "
                                                  "and will be left as it is:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
        return;
    }
    ClearHistoryRows(User_LB);
    AppendHistoryRows(User_LB, rows);
    SelectHistoryRow(User_LB, -1);
}

void Window1::SavePrefFile() {
    if (prefsUnreadable_) {
        // Writing now would replace history we never loaded; the rows of this session would be
        // lost without a word, so the user may keep them in a history file instead.
        offerHistorySaveAtClose();
        return;
    }
    const QString folder = storage().preferencesFolder();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(kPrefFileName);
    const QString failure = WriteHistoryFile(path, HistoryRows(User_LB));
    if (!failure.isEmpty())
        dialogs().messageBox(this, QStringLiteral("The history list could not be saved:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
}

void Window1::offerHistorySaveAtClose() {
    const QList<HistoryRow> rows = HistoryRows(User_LB);
    if (rows.isEmpty())
        return;
    const QString prefPath = ShownText(
        QDir::toNativeSeparators(QDir(storage().preferencesFolder()).filePath(kPrefFileName)));
    for (;;) {
        Dialogs::MessageDialog question;
        question.icon = Dialogs::Icon::Caution;
        question.message = QStringLiteral("The history list cannot be stored in the preferences "
                                          "file, which could not be read at start-up and is "
                                          "left as it is:\n%1")
                               .arg(prefPath);
        question.explanation = QStringLiteral("Save the %1 rows of the history list as a history "
                                              "file before quitting?")
                                   .arg(rows.size());
        question.actionCaption = QStringLiteral("Save As...");
        question.alternateCaption = QStringLiteral("Don't Save");
        if (dialogs().messageDialog(this, question) != Dialogs::Answer::Action)
            return;
        const QString path =
            dialogs().saveFile(this, QStringLiteral("History.txt"), QStringLiteral("Text (*.txt)"));
        if (path.isEmpty())
            continue; // back to the question: cancelling the file dialog is not "Don't Save"
        const QString failure = WriteHistoryFile(path, rows);
        if (failure.isEmpty())
            return;
        dialogs().messageBox(this, QStringLiteral("The history file could not be saved:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
    }
}
