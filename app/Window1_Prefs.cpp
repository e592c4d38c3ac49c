// The preferences file's questions as the window asks them, and the handlers that hand the file
// its work.
#include "app/Window1.h"
#include "history/HistoryStore.h"
#include "prefs/PrefsFile.h"

namespace {
// Asks with the window's dialogs, the window as their parent.
class WindowSaveQuestions : public HistorySaveQuestions {
public:
    explicit WindowSaveQuestions(Window1 &window) : window_(window) {}

    void tell(const QString &text) override { window_.dialogs().messageBox(&window_, text); }

    Answer askAfterFailedSave(const QString &message, const QString &explanation) override {
        Dialogs::MessageDialog question;
        question.icon = Dialogs::Icon::Caution;
        question.message = message;
        question.explanation = explanation;
        question.actionCaption = QStringLiteral("Save As...");
        question.otherCaption = QStringLiteral("Retry");
        question.alternateCaption = QStringLiteral("Don't Save");
        switch (window_.dialogs().messageDialog(&window_, question)) {
        case Dialogs::Answer::Action:
            return Answer::SaveAs;
        case Dialogs::Answer::Other:
            return Answer::Retry;
        case Dialogs::Answer::Alternate:
            return Answer::DontSave;
        case Dialogs::Answer::Cancel:
            break; // the box has no way to close without a choice
        }
        return Answer::NoAnswer;
    }

    bool askSaveBeforeEnd(const QString &message, const QString &explanation) override {
        Dialogs::MessageDialog question;
        question.icon = Dialogs::Icon::Caution;
        question.message = message;
        question.explanation = explanation;
        question.actionCaption = QStringLiteral("Save As...");
        question.alternateCaption = QStringLiteral("Don't Save");
        return window_.dialogs().messageDialog(&window_, question) == Dialogs::Answer::Action;
    }

    QString chooseHistoryFile() override {
        return window_.dialogs().saveFile(&window_, QStringLiteral("History.txt"),
                                          QStringLiteral("Text (*.txt)"));
    }

private:
    Window1 &window_;
};
} // namespace

void Window1::setUpPrefs() {
    saveQuestions_ = std::make_unique<WindowSaveQuestions>(*this);
    prefs_ = new PrefsFile(*history_, *session_, storage(), *saveQuestions_, this);
}

void Window1::setHistorySaveDelay(int ms) {
    prefs_->setSaveDelay(ms);
}

bool Window1::historySavePending() const {
    return prefs_->savePending();
}

void Window1::OpenPrefFile() {
    prefs_->load();
}

void Window1::SavePrefFile() {
    prefs_->saveAtEnd();
}

void Window1::offerHistorySaveAtClose() {
    prefs_->offerSaveAtEnd();
}

void Window1::CommitHistory(bool mayAsk) {
    prefs_->commit(mayAsk);
}
