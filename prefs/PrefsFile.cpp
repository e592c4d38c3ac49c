#include "prefs/PrefsFile.h"

#include "history/HistoryStore.h"
#include "platform/Platform.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"
#include "session/GeneratorSession.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {
const QString kPrefFileName = QStringLiteral("HXT-2416 Desktop.pref");
constexpr int kHistorySaveDelayMs = 1000;
// A save takes milliseconds: a temporary file this old belongs to no save still going on.
constexpr int kInterruptedSaveAgeSeconds = 60;

QString shownPath(const QString &path) {
    return ShownText(QDir::toNativeSeparators(path));
}

QString saveFailureText(const QString &path, const QString &failure) {
    return QStringLiteral("The history list could not be saved:\n%1\n%2")
        .arg(shownPath(path), failure);
}

void report(const QString &text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

void ReportingSaveQuestions::tell(const QString &text) {
    report(text);
}

HistorySaveQuestions::Answer ReportingSaveQuestions::askAfterFailedSave(const QString &message,
                                                                        const QString &) {
    report(message);
    return Answer::DontSave; // nobody to choose a file; trying again at once would fail again
}

bool ReportingSaveQuestions::askSaveBeforeEnd(const QString &message, const QString &) {
    report(message);
    return false;
}

PrefsFile::PrefsFile(HistoryStore &history, GeneratorSession &session, Storage &storage,
                     HistorySaveQuestions &questions, QObject *parent)
    : QObject(parent), history_(history), session_(session), storage_(storage),
      questions_(questions), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setInterval(kHistorySaveDelayMs);
    connect(timer_, &QTimer::timeout, this, [this] { autosave(); });
    connect(&history_, &HistoryStore::rowsChanged, this, [this] { historyChanged(); });
}

QString PrefsFile::fileName() {
    return kPrefFileName;
}

QString PrefsFile::path() const {
    const QString folder = storage_.preferencesFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kPrefFileName);
}

void PrefsFile::load() {
    const QString file = path();
    if (!file.isEmpty() && QFileInfo::exists(file)) { // else a first run
        HistoryTable rows;
        const QString failure = ReadHistoryFile(file, &rows);
        if (failure.isEmpty()) {
            history_.replace(std::move(rows));
        } else {
            unreadable_ = true;
            questions_.tell(QStringLiteral("The saved history list could not be read and will "
                                           "be left as it is:\n%1\n%2")
                                .arg(shownPath(file), failure));
        }
    }
    loaded_ = true;
}

void PrefsFile::setSaveDelay(int ms) {
    timer_->setInterval(ms);
}

bool PrefsFile::savePending() const {
    return timer_->isActive();
}

void PrefsFile::historyChanged() {
    // Before the saved list is read, a write would replace it; after the end, the end saved.
    if (!loaded_ || unreadable_ || stopped_)
        return;
    // Not restarted by later changes: a steady stream of rows must not put the save off.
    if (!timer_->isActive())
        timer_->start();
}

void PrefsFile::autosave() {
    if (!loaded_ || unreadable_ || stopped_)
        return;
    if (session_.isBusy()) {
        // A send waits in a nested event loop: no question may stop it there.
        timer_->start();
        return;
    }
    const QString file = path();
    if (file.isEmpty())
        return;
    const QString failure = write(file);
    if (failure.isEmpty()) {
        failing_ = false;
        return;
    }
    // With nobody to change the list, a disk that gets room again would otherwise never see
    // the rows.
    if (questions_.retryUnattended())
        timer_->start();
    if (failing_)
        return; // told once; the next change and the end try again
    failing_ = true;
    questions_.tell(saveFailureText(file, failure) +
                    (questions_.retryUnattended()
                         ? QStringLiteral("\n\nThe save is tried again until it works, and at "
                                          "the end.")
                         : QStringLiteral("\n\nIt is saved again after the next change and "
                                          "when you quit.")));
}

QString PrefsFile::write(const QString &file) {
    QDir().mkpath(QFileInfo(file).path());
    RemoveInterruptedSaves(file, QDateTime::currentDateTime().addSecs(-kInterruptedSaveAgeSeconds));
    return WriteHistoryTable(file, history_.table());
}

void PrefsFile::stopAutosave() {
    stopped_ = true;
    timer_->stop();
}

void PrefsFile::saveAtEnd() {
    stopAutosave();
    if (unreadable_) {
        // Writing now would replace history that was never loaded; the rows of this run would
        // be lost without a word, so the user may keep them in a history file instead.
        offerSaveAtEnd();
        return;
    }
    const QString file = path();
    if (file.isEmpty())
        return;
    saveAsking(file);
}

void PrefsFile::commit(bool mayAsk) {
    if (!loaded_ || unreadable_ || stopped_)
        return;
    timer_->stop();
    const QString file = path();
    if (file.isEmpty())
        return;
    if (mayAsk) {
        saveAsking(file);
        return;
    }
    // Without leave to ask, a failure waits for the end, which asks.
    if (write(file).isEmpty())
        failing_ = false;
}

void PrefsFile::saveAsking(const QString &file) {
    for (;;) {
        const QString failure = write(file);
        if (failure.isEmpty()) {
            failing_ = false;
            return;
        }
        const HistoryTable rows = history_.table();
        if (rows.isEmpty()) {
            // Nothing to keep elsewhere; only the saved rows stay as they were.
            questions_.tell(saveFailureText(file, failure));
            return;
        }
        const QString message = saveFailureText(file, failure);
        const QString explanation =
            rows.size() == 1
                ? QStringLiteral("Save the row of the history list as a history file instead, "
                                 "or try again?")
                : QStringLiteral("Save the %1 rows of the history list as a history file "
                                 "instead, or try again?")
                      .arg(rows.size());
        switch (questions_.askAfterFailedSave(message, explanation)) {
        case HistorySaveQuestions::Answer::SaveAs:
            if (saveAs(rows))
                return;
            break; // back to the question, after one more try
        case HistorySaveQuestions::Answer::Retry:
            break;
        case HistorySaveQuestions::Answer::DontSave:
            return; // the user lets the rows go
        case HistorySaveQuestions::Answer::NoAnswer:
            // Should the question close without a choice, the user is still told, and no loop
            // keeps asking a question nobody answers.
            questions_.tell(message);
            return;
        }
    }
}

bool PrefsFile::saveAs(const HistoryTable &rows) {
    const QString file = questions_.chooseHistoryFile();
    if (file.isEmpty())
        return false; // cancelling the file dialog is not "Don't Save"
    const QString failure = WriteHistoryTable(file, rows);
    if (failure.isEmpty())
        return true;
    questions_.tell(QStringLiteral("The history file could not be saved:\n%1\n%2")
                        .arg(shownPath(file), failure));
    return false;
}

void PrefsFile::offerSaveAtEnd() {
    const HistoryTable rows = history_.table();
    if (rows.isEmpty())
        return;
    const QString prefPath = shownPath(path());
    for (;;) {
        const QString message = QStringLiteral("The history list cannot be stored in the "
                                               "preferences file, which could not be read at "
                                               "start-up and is left as it is:\n%1")
                                    .arg(prefPath);
        const QString explanation = QStringLiteral("Save the %1 rows of the history list as a "
                                                   "history file before quitting?")
                                        .arg(rows.size());
        if (!questions_.askSaveBeforeEnd(message, explanation))
            return;
        if (saveAs(rows))
            return;
    }
}
