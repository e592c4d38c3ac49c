#include "session/ResolveClient.h"

#include "session/WordLink.h"

#include <QTcpSocket>

QString PatchLine(const ResolvePatchReport &report) {
    const QString outcome = report.complete ? QStringLiteral("%1 ms").arg(report.elapsedMs)
                                            : QStringLiteral("not completed");
    return QStringLiteral("%1  %2  -> %3  %4")
        .arg(report.time.toString(QStringLiteral("HH:mm:ss.zzz")), LevelsText(report.patch.color),
             report.words.join(QLatin1Char(' ')), outcome);
}

ResolveClient::ResolveClient(WordLink *link, QObject *parent) : QObject(parent), link_(link) {
    qRegisterMetaType<ResolvePatchReport>();
    retryTick_.setInterval(1000);
    connect(&retryTick_, &QTimer::timeout, this, &ResolveClient::onRetryTick);
    if (link_) {
        connect(link_, &WordLink::idle, this, &ResolveClient::scheduleSend);
        connect(link_, &WordLink::exchanged, this, &ResolveClient::onExchanged);
    }
}

ResolveClient::~ResolveClient() {
    closeSocket();
}

void ResolveClient::connectTo(const QString &host, quint16 port) {
    host_ = host;
    port_ = port;
    wanted_ = true;
    generatorLost_ = false;
    hasPending_ = false;
    superseded_ = 0;
    retryTick_.stop();
    openSocket();
}

void ResolveClient::disconnectFrom() {
    wanted_ = false;
    retryTick_.stop();
    closeSocket();
    hasPending_ = false;
    superseded_ = 0;
    setState(State::Disconnected);
}

QString ResolveClient::stateText() const {
    const QString where = QStringLiteral("%1:%2").arg(host_).arg(port_);
    switch (state_) {
    case State::Disconnected:
        return QStringLiteral("not connected");
    case State::Connecting:
        return QStringLiteral("connecting to %1").arg(where);
    case State::Connected:
        return QStringLiteral("connected to %1").arg(where);
    case State::Retrying:
        return detail_.isEmpty() ? QStringLiteral("retrying in %1 s").arg(retryLeft_)
                                 : QStringLiteral("retrying in %1 s (%2)")
                                       .arg(QString::number(retryLeft_), detail_);
    case State::Failed:
        return QStringLiteral("error: %1").arg(detail_);
    }
    return {};
}

void ResolveClient::openSocket() {
    closeSocket();
    reader_.reset();
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &ResolveClient::onConnected);
    connect(socket_, &QTcpSocket::disconnected, this, &ResolveClient::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ResolveClient::onSocketError);
    connect(socket_, &QTcpSocket::readyRead, this, &ResolveClient::onReadyRead);
    setState(State::Connecting);
    socket_->connectToHost(host_, port_);
}

void ResolveClient::closeSocket() {
    if (!socket_)
        return;
    QTcpSocket *socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ResolveClient::onConnected() {
    setState(State::Connected);
}

void ResolveClient::onDisconnected() {
    if (wanted_ && (state_ == State::Connected || state_ == State::Connecting))
        startRetry(QStringLiteral("the calibration program closed the connection"));
}

void ResolveClient::onSocketError() {
    if (!socket_ || !wanted_)
        return;
    if (state_ == State::Connected || state_ == State::Connecting)
        startRetry(socket_->errorString());
}

void ResolveClient::startRetry(const QString &reason) {
    closeSocket();
    retryLeft_ = kRetrySeconds;
    setState(State::Retrying, reason);
    retryTick_.start();
}

void ResolveClient::onRetryTick() {
    if (--retryLeft_ > 0) {
        setState(State::Retrying, detail_);
        return;
    }
    retryTick_.stop();
    openSocket();
}

void ResolveClient::setState(State state, const QString &detail) {
    state_ = state;
    detail_ = detail;
    emit stateChanged(state_, stateText());
}

void ResolveClient::onReadyRead() {
    if (!socket_)
        return;
    // Newest wins: of the frames this read completes only the last is parsed, however many came,
    // so a flood costs one parse per read and the link never falls behind the calibration program.
    int superseded = 0;
    const std::optional<QByteArray> frame = reader_.feedNewest(socket_->readAll(), &superseded);
    superseded_ += superseded;
    if (frame)
        takeFrame(*frame);
    if (reader_.failed()) {
        // Past a bad length the stream has no frame boundaries left: nothing more of it is shown.
        const QString reason = QStringLiteral("refused %1; connection closed").arg(reader_.error());
        wanted_ = false;
        hasPending_ = false;
        superseded_ = 0;
        retryTick_.stop();
        closeSocket();
        emit frameRefused(reason);
        setState(State::Failed, reason);
        return;
    }
    if (hasPending_)
        scheduleSend();
}

void ResolveClient::takeFrame(const QByteArray &frame) {
    const ResolveParse parsed = ParseResolveFrame(frame);
    if (!parsed.ok) {
        emit frameRefused(parsed.error);
        return;
    }
    if (hasPending_)
        ++superseded_;
    pending_.patch = parsed.patch;
    pending_.time = QDateTime::currentDateTime();
    pending_.arrived.start();
    hasPending_ = true;
}

void ResolveClient::onExchanged(const ExchangeRecord &record) {
    const int size = WindowSizeWords().indexOf(record.word);
    if (size >= 0)
        windowSize_ = record.outcome == ExchangeOutcome::Ok ? size : -1;
    if (!record.sent()) {
        // A generator that comes back may have been switched off: its window size is unknown.
        windowSize_ = -1;
    } else if (generatorLost_ && record.outcome == ExchangeOutcome::Ok) {
        generatorLost_ = false;
        emit message(QStringLiteral("the generator answers again: patches are sent again"));
        scheduleSend();
    }
}

void ResolveClient::scheduleSend() {
    if (sendScheduled_ || sending_ || !hasPending_)
        return;
    // Queued, so that a patch never starts between the words of a handler that is still running.
    sendScheduled_ = true;
    QTimer::singleShot(0, this, &ResolveClient::sendPending);
}

void ResolveClient::sendPending() {
    sendScheduled_ = false;
    if (sending_ || !hasPending_ || !link_ || generatorLost_)
        return;
    if (link_->isBusy())
        return; // idle() brings us back
    sending_ = true;
    QPointer<ResolveClient> self(this);
    while (hasPending_ && !generatorLost_ && link_) {
        const Pending patch = pending_;
        hasPending_ = false;
        ResolvePatchReport report;
        report.time = patch.time;
        report.patch = patch.patch;
        report.superseded = superseded_;
        superseded_ = 0;
        report.codes = PatchCodesOf(patch.patch.color);
        if (range_) {
            const HdmiRange range = range_();
            for (int *code : {&report.codes.red, &report.codes.green, &report.codes.blue})
                *code = LimitLevel(*code, ValueScale::TenBit, range);
        }
        const bool field = IsFieldPatch(patch.patch);
        int size = -1;
        if (!field) {
            size = NearestWindowSize(patch.patch.cx, patch.patch.cy);
            if (size == windowSize_)
                size = -1;
        }
        const QStringList words = PatchWords(report.codes, field, size);

        if (report.superseded > 0)
            emit message(QStringLiteral("%1 older frame(s) superseded").arg(report.superseded));
        const RgbLevels &bg = patch.patch.background;
        if (patch.patch.hasBackground && (bg.red > 0 || bg.green > 0 || bg.blue > 0))
            emit message(QStringLiteral("background %1 asked for; the generator's window "
                                        "background stays as it is")
                             .arg(LevelsText(bg)));

        report.complete = true;
        {
            OriginScope scope(link_, ExchangeOrigin::CalibrationLink);
            for (const QString &word : words) {
                const ExchangeRecord record = link_->exchange(word);
                if (!self)
                    return;
                report.words << word;
                if (record.outcome == ExchangeOutcome::Ok) {
                    if (int i = WindowSizeWords().indexOf(word); i >= 0)
                        windowSize_ = i;
                    continue;
                }
                report.complete = false;
                if (!record.sent()) {
                    generatorLost_ = true;
                    windowSize_ = -1;
                    emit message(QStringLiteral("\"%1\" not sent (%2): patches are held until "
                                                "the generator answers again")
                                     .arg(word, OutcomeName(record.outcome)));
                } else {
                    emit message(QStringLiteral("\"%1\" answered %2: the rest of the patch "
                                                "was not sent")
                                     .arg(word, OutcomeName(record.outcome)));
                }
                break;
            }
        }
        report.elapsedMs = patch.arrived.elapsed();
        if (report.complete)
            ++patchCount_;
        emit patchSent(report);
        if (!self)
            return;
    }
    sending_ = false;
}
