#pragma once

#include "protocol/HistoryLine.h"
#include "remote/RemoteRules.h"
#include "session/Exchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QAbstractItemView;
class Window1;
class WebRemoteServer;

// The only place where the web remote touches the main window. Commands from the page run the
// window's own menu items and buttons, so that words, checkmarks, labels and history rows are
// those of the same action in the window; the window's state goes back to the page whenever it
// changes.
//
// One command runs at a time, started from the main event loop while the window is idle (never
// from inside another handler's wait); of the commands that arrive meanwhile only the newest
// waits, the others are answered "superseded". One that could not start within kExpireAfterMs
// (a modal box was open, a replay ran) is answered "expired" and not sent: the person with the
// phone has moved on. The words of a command are logged with the origin "remote".
class RemoteWindowAdapter : public QObject {
    Q_OBJECT
public:
    RemoteWindowAdapter(Window1 *window, WebRemoteServer *server, QObject *parent = nullptr);

    // Commands wait until this is called from the loop the window runs in (after its start-up).
    void windowReady();
    bool isReady() const { return ready_; }

    // The window's state as the page shows it (one JSON object, "type": "state").
    QJsonObject state() const;
    // Commands run so far and commands dropped for a newer one; for the window's status line.
    int commandsRun() const { return commandsRun_; }
    int commandsSuperseded() const { return commandsSuperseded_; }
    QString lastCommandText() const { return lastCommandText_; }

    // The most history rows sent to the page at once, around the selected row.
    static constexpr int kHistoryWindow = 200;
    static constexpr int kExpireAfterMs = 2000;
    // Tests shorten it.
    void setExpireAfterMs(int ms) { expireAfterMs_ = ms; }

signals:
    void commandFinished(const QString &text);

private:
    struct Pending {
        quint64 client = 0;
        RemoteCommand command;
        QElapsedTimer waiting;
    };
    void submit(quint64 client, const RemoteCommand &command);
    void scheduleRun(int delayMs = 0);
    void runPending();
    bool windowIdle() const;
    // Runs one command on the window; empty when done, else why it was refused.
    QString execute(const RemoteCommand &command);
    QString runMenuItem(const QString &array, int index);
    QString runUserPattern(const RemoteCommand &command);
    QString runHistory(const RemoteCommand &command);
    void answer(quint64 client, const QJsonObject &message);

    void observeWindow();
    void stateMayHaveChanged();
    void pushState(bool force = false);

    // The history list: every read and write of it goes through these.
    QAbstractItemView *historyView() const;
    int historyRowCount() const;
    HistoryRow historyRow(int index) const;
    int selectedHistoryRow() const;
    void selectHistoryRow(int index);

    QPointer<Window1> window_;
    WebRemoteServer *server_;
    bool ready_ = false;
    int readyLoopLevel_ = 0;
    bool running_ = false;
    bool runScheduled_ = false;
    std::optional<Pending> pending_;
    QList<ExchangeRecord> exchanges_; // of the running command
    ExchangeRecord lastExchange_;
    bool hasLastExchange_ = false;
    QTimer pushTimer_;
    QTimer safetyTimer_;
    QByteArray lastPushed_;
    int commandsRun_ = 0;
    int commandsSuperseded_ = 0;
    int expireAfterMs_ = kExpireAfterMs;
    QString lastCommandText_;
};
