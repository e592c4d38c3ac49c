#pragma once

#include <QObject>
#include <QString>

class GeneratorSession;
class HistoryStore;
class HistoryTable;
class QTimer;
class Storage;

// How a failed save of the history list is put to the user. The window asks with its dialogs;
// a program without a window reports on standard error (ReportingSaveQuestions).
class HistorySaveQuestions {
public:
    enum class Answer { SaveAs, Retry, DontSave, NoAnswer };

    virtual ~HistorySaveQuestions() = default;
    // A message that needs no answer.
    virtual void tell(const QString &text) = 0;
    // The final save failed and there are rows to lose: save them as a history file instead,
    // try again, or let them go.
    virtual Answer askAfterFailedSave(const QString &message, const QString &explanation) = 0;
    // The preferences file could not be read at start, so it is never written: true to save the
    // rows as a history file before the program ends.
    virtual bool askSaveBeforeEnd(const QString &message, const QString &explanation) = 0;
    // Where the rows should go instead; empty when the user cancels.
    virtual QString chooseHistoryFile() = 0;
    // True when nobody is there to make a change that would retry a failed autosave: the save
    // is then retried on its own until it succeeds.
    virtual bool retryUnattended() const { return false; }
};

// The answers of a program without a window: every message on standard error, no file chosen,
// no row kept elsewhere; a failing autosave is retried until it succeeds.
class ReportingSaveQuestions : public HistorySaveQuestions {
public:
    void tell(const QString &text) override;
    Answer askAfterFailedSave(const QString &message, const QString &explanation) override;
    bool askSaveBeforeEnd(const QString &message, const QString &explanation) override;
    QString chooseHistoryFile() override { return {}; }
    bool retryUnattended() const override { return true; }
};

// The preferences file, which carries the history list from one run to the next. It is read
// once at start, written soon after every change of the list and once more at the end, so that
// a program that ends without a Quit (a logout, a kill) loses at most the last moment. A file
// that could not be read is never overwritten.
class PrefsFile : public QObject {
    Q_OBJECT
public:
    PrefsFile(HistoryStore &history, GeneratorSession &session, Storage &storage,
              HistorySaveQuestions &questions, QObject *parent = nullptr);

    static QString fileName();
    // Empty when the platform has no preferences folder.
    QString path() const;

    // Reads the saved list into the history (a missing file is a first run); from then on
    // every change is saved.
    void load();
    bool loaded() const { return loaded_; }
    // The saved list could not be read: it is left as it is for good.
    bool unreadable() const { return unreadable_; }

    // Each change is written this long after it (at most; later changes ride along).
    void setSaveDelay(int ms);
    bool savePending() const;

    // The program ends: no autosave from now on.
    void stopAutosave();
    // The final save: asks while it fails, or offers to keep the rows in a history file when
    // the preferences file was unreadable.
    void saveAtEnd();
    // The desktop session asks for the work to be saved now; a failure is asked about only
    // with `mayAsk`, else it waits for the end.
    void commit(bool mayAsk);
    // When the file was unreadable: offers to keep the rows in a history file.
    void offerSaveAtEnd();

private:
    void historyChanged();
    void autosave();
    QString write(const QString &path);
    void saveAsking(const QString &path);
    bool saveAs(const HistoryTable &rows);

    HistoryStore &history_;
    GeneratorSession &session_;
    Storage &storage_;
    HistorySaveQuestions &questions_;
    QTimer *timer_ = nullptr;
    bool loaded_ = false;     // until then the file holds the only saved history
    bool unreadable_ = false; // never overwrite it
    bool stopped_ = false;    // the end's save was made or is being made
    bool failing_ = false;    // the failure of this streak has been told
};
