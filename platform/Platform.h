#pragma once

#include "platform/SerialPort.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

// Modal boxes and file dialogs. Tests replace this with scripted answers.
class Dialogs {
public:
    enum class Icon { Note, Caution, Stop };
    enum class Answer { Action, Alternate, Other, Cancel };
    struct MessageDialog {
        Icon icon = Icon::Note;
        QString title;
        QString message;
        QString explanation;
        QString actionCaption = QStringLiteral("OK");
        QString alternateCaption; // empty: no alternate button
        QString otherCaption;     // a third choice (e.g. "Retry"); empty: none
        bool cancelButton = false;
    };

    virtual ~Dialogs() = default;
    // A modal message box with a fixed text and one OK button.
    virtual void messageBox(QWidget *parent, const QString &text) = 0;
    virtual Answer messageDialog(QWidget *parent, const MessageDialog &dialog) = 0;
    // Both return an empty path when the user cancels.
    virtual QString openFile(QWidget *parent, const QString &fileTypeFilter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &defaultName,
                             const QString &fileTypeFilter) = 0;

    // A modal progress window for work that may take longer than a moment; it appears only
    // once the work has gone on for a while, and closes when the object is destroyed.
    class Progress {
    public:
        virtual ~Progress() = default;
        // Lets the window repaint and take the click on its cancel button.
        virtual void setValue(qint64 done, qint64 total) = 0;
        virtual bool wasCancelled() const = 0;
    };
    // The default shows nothing and never cancels.
    virtual std::unique_ptr<Progress> progress(QWidget *parent, const QString &text);
};

// Where per-user preferences live.
class Storage {
public:
    virtual ~Storage() = default;
    // Empty when the platform has no such folder.
    virtual QString preferencesFolder() = 0;
};

// The system tick counter: 60 ticks a second.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual qint64 ticks() const = 0;
};

struct Platform {
    std::unique_ptr<SerialPort> serial;
    std::unique_ptr<Dialogs> dialogs;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<TickCounter> ticks;
};

class DesktopStorage : public Storage {
public:
    QString preferencesFolder() override;
};

class ElapsedTickCounter : public TickCounter {
public:
    ElapsedTickCounter() { timer_.start(); }
    qint64 ticks() const override { return timer_.elapsed() * 60 / 1000; }

private:
    QElapsedTimer timer_;
};
