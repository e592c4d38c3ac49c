#pragma once

#include "remote/RemoteRules.h"
#include "session/Exchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class ControlModel;
class HistoryStore;
class LiveFeed;
struct LiveReading;
class WebRemoteServer;

// For a program without a window: the history list records the rows the model's actions
// record, its replays send through the model and show on the model's labels, as the window's
// handlers have it.
void JoinHistoryToModel(ControlModel &model, HistoryStore &history);

// Where the web remote meets the program: commands from the page run the control model's and
// the history list's own actions, the ones the window's menu items and buttons run, so that
// words, checkmarks, labels and history rows are those of the same action in the window. The
// state goes back to the page on every change the model or the list signals, gathered into one
// message per turn of the event loop.
//
// One command runs at a time, started from the event loop the program runs in (never from inside
// another wait: a send waiting for its reply, a modal box); of the commands that arrive meanwhile
// only the newest waits, the others are answered "superseded". One that could not start within
// kExpireAfterMs is answered "expired" and not sent: the person with the phone has moved on. The
// words of a command are logged with the origin "remote".
//
// Live mode of the Measure window, when a feed is given, goes to every page at once on each
// reading, step and end ("type": "live"), not gathered with the state; "next step" and
// "previous step" only ask the feed to move it and never wait for the generator.
class RemoteModelAdapter : public QObject {
    Q_OBJECT
public:
    RemoteModelAdapter(ControlModel *model, HistoryStore *history, WebRemoteServer *server,
                       QObject *parent = nullptr);

    // Commands wait until this is called from the loop the program runs in (after its start-up).
    void setReady();
    bool isReady() const { return ready_; }

    // What else keeps a command from starting now (the window's own waits); true: it may start.
    void setMayStart(std::function<bool()> mayStart) { mayStart_ = std::move(mayStart); }
    // Why a command is refused outright (the program is closing); empty: it is not.
    void setRefusal(std::function<QString()> refusal) { refusal_ = std::move(refusal); }

    // The live mode followed; none (`hxt2416 serve`): the page never shows it.
    void setLiveFeed(LiveFeed *feed);

    // The state as the page shows it (one JSON object, "type": "state").
    QJsonObject state() const;
    // Live mode as the page shows it ("type": "live").
    QJsonObject liveState() const;
    // Commands run so far and commands dropped for a newer one; for a status line.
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
    bool idle() const;
    // Runs one command; empty when done, else why it was refused.
    QString execute(const RemoteCommand &command);
    QString runHistory(const RemoteCommand &command);
    void runLiveStep(quint64 client, const RemoteCommand &command);
    void pushLive();
    void answer(quint64 client, const QJsonObject &message);

    void observe();
    void stateMayHaveChanged();
    void pushState();

    QPointer<ControlModel> model_;
    QPointer<HistoryStore> history_;
    QPointer<LiveFeed> feed_;
    WebRemoteServer *server_;
    std::function<bool()> mayStart_;
    std::function<QString()> refusal_;
    bool ready_ = false;
    int readyLoopLevel_ = 0;
    bool running_ = false;
    bool runScheduled_ = false;
    std::optional<Pending> pending_;
    QList<ExchangeRecord> exchanges_; // of the running command
    QTimer pushTimer_;
    QByteArray lastPushed_;
    int commandsRun_ = 0;
    int commandsSuperseded_ = 0;
    int expireAfterMs_ = kExpireAfterMs;
    QString lastCommandText_;
};
