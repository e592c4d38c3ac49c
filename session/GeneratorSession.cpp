#include "session/GeneratorSession.h"

#include "protocol/ReplyRules.h"
#include "session/PortIdentityRules.h"

#include <QTimer>

GeneratorSession::GeneratorSession(std::unique_ptr<SerialPort> port,
                                   std::unique_ptr<ChannelClock> clock, QObject *parent)
    : WordLink(parent),
      channel_(std::make_unique<CommandChannel>(std::move(port), std::move(clock))) {
    connect(channel_.get(), &WordLink::exchanged, this, [this](const ExchangeRecord &record) {
        onExchanged(record);
        emit exchanged(record);
    });
    connect(channel_.get(), &WordLink::idle, this, &WordLink::idle);
    connect(channel_.get(), &CommandChannel::portFault, this,
            [this](SerialFault fault, const QString &, bool) {
                if (fault == SerialFault::DeviceLost)
                    notePortLost();
            });
    watch_ = new QTimer(this);
    watch_->setInterval(watchMs_);
    connect(watch_, &QTimer::timeout, this, &GeneratorSession::checkPorts);
}

GeneratorSession::~GeneratorSession() {
    // The port may report its closing while the channel goes; nobody listens any more.
    channel_->disconnect(this);
}

ExchangeRecord GeneratorSession::send(const QString &word) {
    if (!authorized_)
        return channel_->refuse(word, ExchangeOutcome::NotSentDemo);
    return channel_->exchange(word);
}

void GeneratorSession::setHeld(const QString &reason) {
    if (held_ == reason)
        return;
    held_ = reason;
    emit heldChanged(reason);
}

ExchangeRecord GeneratorSession::exchange(const QString &word) {
    OriginScope scope(channel_.get(), origin());
    return send(word);
}

void GeneratorSession::onExchanged(const ExchangeRecord &record) {
    // An error reply means the word was refused; a time-out may still have been acted on.
    if (!record.sent() || record.outcome == ExchangeOutcome::Error)
        return;
    if (tracker_.apply(record.word))
        emit stateChanged(tracker_.state());
}

void GeneratorSession::choose(Setting setting, int index) {
    ChosenState next = chosen_;
    next.set(setting, index);
    setChosen(next);
}

void GeneratorSession::chooseFormat(FormatMenu menu, int index) {
    ChosenState next = chosen_;
    next.set(Choice::Format, int(menu), index);
    setChosen(next);
}

void GeneratorSession::choosePattern(int group, int index) {
    ChosenState next = chosen_;
    next.set(Choice::Pattern, group, index);
    setChosen(next);
}

void GeneratorSession::setChosen(const ChosenState &chosen) {
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    emit chosenChanged(chosen_);
}

DiscoveryResult GeneratorSession::search(const SearchHooks &hooks) {
    return DiscoverGenerator(*channel_, hooks);
}

DiscoveryResult GeneratorSession::connectTo(const QString &name) {
    return ConnectToPort(*channel_, name);
}

DiscoveryResult GeneratorSession::checkVersion() {
    authorized_ = true;
    send(QStringLiteral("ver?"));
    return settleVersion();
}

DiscoveryResult GeneratorSession::settleVersion() {
    const DiscoveryResult result =
        JudgeVersionReply(channel_->openedIndex(), channel_->portName(), channel_->reply());
    rememberConnectedPort(result.found());
    authorized_ = result.found() && result.firmwareOk;
    lastVersionCheck_ = result;
    return result;
}

void GeneratorSession::rememberConnectedPort(bool answered) {
    const QString before = connectedKey_;
    if (!answered) {
        connectedKey_.clear();
        connectedLabel_.clear();
        reconnectPending_ = false;
    } else {
        const QList<PortIdentity> ports = portIdentities();
        const int index = channel_->openedIndex();
        if (index < 0 || index >= ports.size())
            return;
        connectedKey_ = PortIdentityKey(ports.at(index));
        connectedLabel_ = PortLabel(ports.at(index));
        reconnectPending_ = false;
    }
    if (connectedKey_ != before)
        emit connectedAdapterChanged();
}

void GeneratorSession::setAutoReconnect(bool on) {
    autoReconnect_ = on;
    // Turned on while the generator is lost: it is looked for from now on.
    reconnectPending_ = on && channel_->portLost() && !connectedKey_.isEmpty();
    duplicateTold_ = false;
}

void GeneratorSession::notePortLost() {
    // Only a box that answered as the generator is brought back; one loss, one attempt series.
    if (!channel_->portLost() || connectedKey_.isEmpty())
        return;
    reconnectPending_ = autoReconnect_;
    duplicateTold_ = false;
    emit generatorLost();
}

void GeneratorSession::setWatching(bool on) {
    if (on)
        watch_->start();
    else
        watch_->stop();
}

bool GeneratorSession::watching() const {
    return watch_->isActive();
}

void GeneratorSession::setWatchInterval(int ms) {
    watchMs_ = ms;
    watch_->setInterval(ms);
}

const QList<PortIdentity> &GeneratorSession::listPorts() {
    ports_ = portIdentities();
    return ports_;
}

void GeneratorSession::checkPorts() {
    if (channel_->isShutDown() || (watchHold_ && watchHold_()))
        return;
    if (channel_->isBusy()) {
        // Never between a word and its reply: look again once the line is free.
        if (!checkDeferred_) {
            checkDeferred_ = true;
            connect(
                channel_.get(), &WordLink::idle, this,
                [this] {
                    checkDeferred_ = false;
                    // After the handler that sent has returned, not in the middle of it.
                    QTimer::singleShot(0, this, &GeneratorSession::checkPorts);
                },
                Qt::SingleShotConnection);
        }
        return;
    }

    // While the platform's stamp stays, the list is the one seen last.
    const QByteArray stamp = channel_->port()->portListStamp();
    const bool unchanged = !stamp.isEmpty() && stamp == stamp_;
    const QList<PortIdentity> ports = unchanged ? ports_ : portIdentities();
    stamp_ = stamp;
    if (!SamePortList(ports, ports_)) {
        ports_ = ports;
        emit portsChanged(ports_);
    }

    // An adapter that left without its port reporting a fault is lost all the same.
    const QString openName = channel_->portName();
    if (!openName.isEmpty() && !channel_->portLost() && FindPortByName(ports_, openName) < 0)
        channel_->reportFault(SerialFault::DeviceLost, QStringLiteral("device removed"));
    if (reconnectPending_)
        tryReconnect();
}

void GeneratorSession::tryReconnect() {
    const PortMatch match = FindPortByKey(ports_, connectedKey_);
    if (match.count > 1) {
        if (!duplicateTold_) {
            duplicateTold_ = true;
            emit reconnectAmbiguous(match.count, connectedLabel_);
        }
        return;
    }
    if (match.index < 0)
        return;
    // A port that comes and goes is tried at most once per watch interval.
    const qint64 now = channel_->clock().ticks();
    const qint64 spacing = qint64(watchMs_) * 60 / 1000;
    if (lastReconnectTick_ >= 0 && now - lastReconnectTick_ < spacing)
        return;
    lastReconnectTick_ = now;

    channel_->closePort();
    emit reconnecting(match.index);
    if (!channel_->openPort(match.index))
        return; // e.g. permissions not yet set on the new device node: tried again later
    reconnectPending_ = false;
    const QString key = connectedKey_;
    const QString label = connectedLabel_;
    const QString where = ports_.at(match.index).name;
    emit reopened(match.index);
    const bool answered = versionCheck_ ? versionCheck_() : checkVersion().found();
    if (!answered && keepLooking_) {
        // Not ready yet (still starting up): the same adapter is tried again later.
        connectedKey_ = key;
        connectedLabel_ = label;
        channel_->closePort();
        reconnectPending_ = true;
    }
    emit reconnected(label, where, answered);
}
