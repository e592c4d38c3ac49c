#include "calibration/ResolveClient.h"

#include <QTcpSocket>

ResolveClient::ResolveClient(WordLink *link, QObject *parent) : CalibrationClient(link, parent) {
    // DisplayCAL's 8-bit frames carry video levels unless told otherwise; times four is what
    // this link has always sent for them.
    setLevels(EightBitLevels::Video);
}

ResolveClient::~ResolveClient() {
    closeConnection();
}

void ResolveClient::openConnection() {
    closeConnection();
    reader_.reset();
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, &ResolveClient::onConnected);
    connect(socket_, &QTcpSocket::disconnected, this, &ResolveClient::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ResolveClient::onSocketError);
    connect(socket_, &QTcpSocket::readyRead, this, &ResolveClient::onReadyRead);
    setState(State::Connecting);
    socket_->connectToHost(host(), port());
}

void ResolveClient::closeConnection() {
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
    if (wanted() && (state() == State::Connected || state() == State::Connecting))
        startRetry(QStringLiteral("the calibration program closed the connection"));
}

void ResolveClient::onSocketError() {
    if (!socket_ || !wanted())
        return;
    if (state() != State::Connected && state() != State::Connecting)
        return;
    // The socket reports a peer's orderly close as an error before it says "disconnected".
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError)
        startRetry(QStringLiteral("the calibration program closed the connection"));
    else
        startRetry(socket_->errorString());
}

void ResolveClient::onReadyRead() {
    if (!socket_)
        return;
    // Newest wins: of the frames this read completes only the last is parsed, however many came,
    // so a flood costs one parse per read and the link never falls behind the calibration program.
    int superseded = 0;
    const std::optional<QByteArray> frame = reader_.feedNewest(socket_->readAll(), &superseded);
    addSuperseded(superseded);
    if (frame)
        takeFrame(*frame);
    if (reader_.failed()) {
        // Past a bad length the stream has no frame boundaries left: nothing more of it is shown.
        const QString reason = QStringLiteral("refused %1; connection closed").arg(reader_.error());
        emit frameRefused(reason);
        fail(reason);
    }
}

void ResolveClient::takeFrame(const QByteArray &frame) {
    const ResolveParse parsed = ParseResolveFrame(frame);
    if (!parsed.ok) {
        emit frameRefused(parsed.error);
        return;
    }
    offerPatch(parsed.patch);
}
