// The preferences file carries the history list from one run to the next. It is written soon
// after every change of the list and once more when the window closes, so that a session that
// ends without a Quit (a logout, a kill) loses at most the last moment.
#include "app/Window1.h"
#include "history/HistoryListModel.h"
#include "history/HistoryRow.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"
#include "session/GeneratorSession.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QTreeView>

namespace {
const QString kPrefFileName = QStringLiteral("HXT-2416 Desktop.pref");
constexpr int kHistorySaveDelayMs = 1000;
// A save takes milliseconds: a temporary file this old belongs to no save still going on.
constexpr int kInterruptedSaveAgeSeconds = 60;

QString saveFailureText(const QString &path, const QString &failure) {
    return QStringLiteral("The history list could not be saved:\n%1\n%2")
        .arg(ShownText(QDir::toNativeSeparators(path)), failure);
}
} // namespace

void Window1::setUpHistorySave() {
    historySaveTimer_ = new QTimer(this);
    historySaveTimer_->setSingleShot(true);
    historySaveTimer_->setInterval(kHistorySaveDelayMs);
    connect(historySaveTimer_, &QTimer::timeout, this, [this] { autosaveHistory(); });
    HistoryListModel *model = HistoryModel(User_LB);
    const auto changed = [this] { historyChanged(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, changed);
}

void Window1::setHistorySaveDelay(int ms) {
    historySaveTimer_->setInterval(ms);
}

bool Window1::historySavePending() const {
    return historySaveTimer_->isActive();
}

void Window1::historyChanged() {
    // Before the saved list is read, a write would replace it; after the close, the close saved.
    if (!historyLoaded_ || prefsUnreadable_ || closed_)
        return;
    // Not restarted by later changes: a steady stream of rows must not put the save off.
    if (!historySaveTimer_->isActive())
        historySaveTimer_->start();
}

void Window1::autosaveHistory() {
    if (!historyLoaded_ || prefsUnreadable_ || closed_)
        return;
    if (session_->isBusy()) {
        // A send waits in a nested event loop: no question may stop it there.
        historySaveTimer_->start();
        return;
    }
    const QString path = prefFilePath();
    if (path.isEmpty())
        return;
    const QString failure = writePrefFile(path);
    if (failure.isEmpty()) {
        historySaveFailing_ = false;
        return;
    }
    if (historySaveFailing_)
        return; // told once; the next change and the close try again
    historySaveFailing_ = true;
    dialogs().messageBox(this, saveFailureText(path, failure) +
                                   QStringLiteral("\n\nIt is saved again after the next change "
                                                  "and when you quit."));
}

QString Window1::prefFilePath() {
    const QString folder = storage().preferencesFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kPrefFileName);
}

QString Window1::writePrefFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    RemoveInterruptedSaves(path, QDateTime::currentDateTime().addSecs(-kInterruptedSaveAgeSeconds));
    return WriteHistoryTable(path, HistoryRowTable(User_LB));
}

void Window1::OpenPrefFile() {
    const QString path = prefFilePath();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path))
        return; // first run
    HistoryTable rows;
    const QString failure = ReadHistoryFile(path, &rows);
    if (!failure.isEmpty()) {
        prefsUnreadable_ = true;
        dialogs().messageBox(this, QStringLiteral("The saved history list could not be read "
                                                  "and will be left as it is:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
        return;
    }
    ReplaceHistoryRows(User_LB, std::move(rows));
}

void Window1::SavePrefFile() {
    historySaveTimer_->stop();
    if (prefsUnreadable_) {
        // Writing now would replace history we never loaded; the rows of this session would be
        // lost without a word, so the user may keep them in a history file instead.
        offerHistorySaveAtClose();
        return;
    }
    const QString path = prefFilePath();
    if (path.isEmpty())
        return;
    savePrefFileAsking(path);
}

void Window1::CommitHistory(bool mayAsk) {
    if (!historyLoaded_ || prefsUnreadable_ || closed_)
        return;
    historySaveTimer_->stop();
    const QString path = prefFilePath();
    if (path.isEmpty())
        return;
    if (mayAsk) {
        savePrefFileAsking(path);
        return;
    }
    // Without leave to ask, a failure waits for the close, which asks.
    if (writePrefFile(path).isEmpty())
        historySaveFailing_ = false;
}

void Window1::savePrefFileAsking(const QString &path) {
    for (;;) {
        const QString failure = writePrefFile(path);
        if (failure.isEmpty()) {
            historySaveFailing_ = false;
            return;
        }
        const HistoryTable rows = HistoryRowTable(User_LB);
        if (rows.isEmpty()) {
            // Nothing to keep elsewhere; only the saved rows stay as they were.
            dialogs().messageBox(this, saveFailureText(path, failure));
            return;
        }
        Dialogs::MessageDialog question;
        question.icon = Dialogs::Icon::Caution;
        question.message = saveFailureText(path, failure);
        question.explanation =
            rows.size() == 1
                ? QStringLiteral("Save the row of the history list as a history file instead, "
                                 "or try again?")
                : QStringLiteral("Save the %1 rows of the history list as a history file "
                                 "instead, or try again?")
                      .arg(rows.size());
        question.actionCaption = QStringLiteral("Save As...");
        question.otherCaption = QStringLiteral("Retry");
        question.alternateCaption = QStringLiteral("Don't Save");
        switch (dialogs().messageDialog(this, question)) {
        case Dialogs::Answer::Action:
            if (saveHistoryAs(rows))
                return;
            break; // back to the question, after one more try
        case Dialogs::Answer::Other:
            break;
        case Dialogs::Answer::Alternate:
            return; // the user lets the rows go
        case Dialogs::Answer::Cancel:
            // The box has no way to close without a choice; should it close all the same, the
            // user is still told, and no loop keeps asking a question nobody answers.
            dialogs().messageBox(this, question.message);
            return;
        }
    }
}

bool Window1::saveHistoryAs(const HistoryTable &rows) {
    const QString path =
        dialogs().saveFile(this, QStringLiteral("History.txt"), QStringLiteral("Text (*.txt)"));
    if (path.isEmpty())
        return false; // cancelling the file dialog is not "Don't Save"
    const QString failure = WriteHistoryTable(path, rows);
    if (failure.isEmpty())
        return true;
    dialogs().messageBox(this, QStringLiteral("The history file could not be saved:\n%1\n%2")
                                   .arg(ShownText(QDir::toNativeSeparators(path)), failure));
    return false;
}

void Window1::offerHistorySaveAtClose() {
    const HistoryTable rows = HistoryRowTable(User_LB);
    if (rows.isEmpty())
        return;
    const QString prefPath = ShownText(QDir::toNativeSeparators(prefFilePath()));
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
        if (saveHistoryAs(rows))
            return;
    }
}
