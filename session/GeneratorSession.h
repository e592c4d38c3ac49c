#pragma once

#include "platform/SerialPort.h"
#include "protocol/ChosenState.h"
#include "protocol/GeneratorState.h"
#include "session/CommandChannel.h"
#include "session/Discovery.h"
#include "session/WordLink.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// The generator as every front-end has it: the window, the command-line tool and the calibration
// link. Owns the command channel and its port, the one search for the generator, the firmware
// check and demo mode, the watch on the system's port list with the reconnect to the same adapter
// after a replug, and the state of what the generator has been told. Knows no widget.
//
// As a WordLink it is the calibration link's way to the generator: its words are refused while
// commands are disabled, as the window's menu words are.
class GeneratorSession : public WordLink {
    Q_OBJECT
public:
    GeneratorSession(std::unique_ptr<SerialPort> port, std::unique_ptr<ChannelClock> clock,
                     QObject *parent = nullptr);
    ~GeneratorSession() override;

    CommandChannel *channel() const { return channel_.get(); }

    // ---- The port ----------------------------------------------------------------------------
    QStringList portNames() const { return channel_->portNames(); }
    QList<PortIdentity> portIdentities() const { return channel_->port()->portIdentities(); }
    bool openPort(int index) { return channel_->openPort(index); }
    void closePort() { channel_->closePort(); }
    bool isOpen() const { return channel_->port()->isOpen(); }
    QString portName() const { return channel_->portName(); }
    bool portLost() const { return channel_->portLost(); }
    // Why the last open failed; Kind::None after a successful one.
    OpenFailure lastOpenFailure() const { return channel_->port()->lastOpenFailure(); }
    void setBaudRate(qint32 rate) { channel_->port()->setBaudRate(rate); }
    qint32 baudRate() const { return channel_->port()->baudRate(); }
    // Re-applies the line settings so that a new bit rate takes effect on an open port.
    void resetLine() { channel_->port()->reset(); }

    // ---- Demo mode and the words -------------------------------------------------------------
    // Commands may be sent: a generator with the firmware this program was made for answered.
    bool authorized() const { return authorized_; }
    void setAuthorized(bool on) { authorized_ = on; }
    // A word that changes the generator's output: refused (not written) while not authorized.
    // Carries the channel's origin.
    ExchangeRecord send(const QString &word);
    // A query that goes out whatever demo mode holds ("ver?", "id?", the terminal).
    ExchangeRecord query(const QString &word) { return channel_->exchange(word); }
    // WordLink: as send(), marked with this link's own origin.
    ExchangeRecord exchange(const QString &word) override;

    // A measurement has the generator: what the user does in the window, the history list, the
    // web remote and the calibration links must not change the patch under the meter. They ask
    // held() before they send and show its text instead; the measurement's own words go out as
    // always.
    void setHeld(const QString &reason);
    QString held() const override { return held_; }
    bool isBusy() const override { return channel_->isBusy(); }

    // ---- The search and the firmware check ---------------------------------------------------
    // Every listed port in turn, by the one rule of JudgeVersionReply.
    DiscoveryResult search(const SearchHooks &hooks = {});
    // One port by its listed name.
    DiscoveryResult connectTo(const QString &name);
    // After a port was opened: "ver?" through the send gate (opened for it), then demo mode is
    // settled by the model and firmware tests; the adapter of a generator that answered is
    // remembered for the reconnect.
    DiscoveryResult checkVersion();
    // The second half of checkVersion(), for a front-end that sends the "ver?" itself: judges
    // the reply now held, settles demo mode and remembers the adapter.
    DiscoveryResult settleVersion();
    // What the last version check found: with a generator of other firmware, why commands are
    // off and which firmware it reported.
    const DiscoveryResult &lastVersionCheck() const { return lastVersionCheck_; }

    // ---- Replug ------------------------------------------------------------------------------
    // The adapter of the generator that answered last: how it is known again, and named.
    QString connectedKey() const { return connectedKey_; }
    QString connectedLabel() const { return connectedLabel_; }
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return autoReconnect_; }
    // A reconnect is due once the adapter is back.
    bool reconnectPending() const { return reconnectPending_; }
    // After a reconnect whose version check failed: keep looking (a program with no one to press
    // a button) instead of forgetting the adapter (the window, where the user decides).
    void setKeepLookingAfterSilence(bool on) { keepLooking_ = on; }
    // The version check a reconnect runs; a front-end with its own (labels, message boxes) puts
    // it here. Returns whether the generator answered.
    void setVersionCheck(std::function<bool()> check) { versionCheck_ = std::move(check); }
    // Says when the watch must not look now (start-up search, a modal box, an open list).
    void setWatchHold(std::function<bool()> hold) { watchHold_ = std::move(hold); }
    // Looks at the port list every interval while on; also the least time between two
    // reconnect attempts.
    void setWatching(bool on);
    bool watching() const;
    void setWatchInterval(int ms);
    int watchInterval() const { return watchMs_; }
    // One look now: reports a changed list, notices an adapter gone without a fault of its
    // port, and reconnects a lost generator whose adapter is back.
    void checkPorts();
    // What the port list looked like at the last look (or at listPorts()).
    const QList<PortIdentity> &listedPorts() const { return ports_; }
    // Lists the ports afresh, without comparing (start-up).
    const QList<PortIdentity> &listPorts();

    // ---- What the generator has been told ----------------------------------------------------
    const GeneratorState &state() const { return tracker_.state(); }

    // ---- What the user has chosen ------------------------------------------------------------
    // The front-end's choices, which the menus show; they move whether or not the words go out
    // or are taken. Each changes the state and says so with chosenChanged().
    const ChosenState &chosen() const { return chosen_; }
    void choose(Setting setting, int index);
    void chooseFormat(FormatMenu menu, int index);
    void choosePattern(int group, int index);
    // No pattern (or format) chosen: what the menus show between clearing a mark and setting the
    // next, and after a replayed row that names no catalogue item.
    void clearPattern() { choosePattern(-1, -1); }
    void clearFormat() { chooseFormat(FormatMenu(-1), -1); }

    // Ends a waiting exchange and refuses every later word (the program is closing).
    void shutDown() { channel_->shutDown(); }

signals:
    void stateChanged(const GeneratorState &state);
    void chosenChanged(const ChosenState &chosen);
    // The port list changed since the last look.
    void portsChanged(const QList<PortIdentity> &ports);
    // The generator's port went away; a reconnect is pending when autoReconnect() is on.
    void generatorLost();
    // More than one listed port carries the lost adapter's identity; said once per loss.
    void reconnectAmbiguous(int count, const QString &label);
    // The lost adapter is back at `index` and its port is about to be opened.
    void reconnecting(int index);
    // The port opened again; the version check is next.
    void reopened(int index);
    // The reconnect's version check ended.
    void reconnected(const QString &label, const QString &where, bool answered);
    // The remembered adapter changed (another box answered, or none).
    void connectedAdapterChanged();

private:
    void notePortLost();
    void tryReconnect();
    void rememberConnectedPort(bool answered);
    void onExchanged(const ExchangeRecord &record);
    void setChosen(const ChosenState &chosen);

    std::unique_ptr<CommandChannel> channel_;
    bool authorized_ = false;
    QString held_;
    DiscoveryResult lastVersionCheck_;
    GeneratorStateTracker tracker_;
    ChosenState chosen_;

    QTimer *watch_ = nullptr;
    int watchMs_ = 2000;
    std::function<bool()> watchHold_;
    std::function<bool()> versionCheck_;
    QList<PortIdentity> ports_;
    QByteArray stamp_;
    QString connectedKey_;
    QString connectedLabel_;
    bool autoReconnect_ = true;
    bool reconnectPending_ = false;
    bool duplicateTold_ = false;
    bool checkDeferred_ = false;
    bool keepLooking_ = false;
    qint64 lastReconnectTick_ = -1;
};
