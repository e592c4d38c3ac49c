#include "remote/WebRemoteServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

// Refusals go to the terminal under this category, at most one line per address per minute.
Q_LOGGING_CATEGORY(lcWebRemote, "hxt.webremote")

namespace {

using Fields = QList<std::pair<QByteArray, QByteArray>>;

// Room in the socket's buffer for one whole frame of the largest message and its header.
constexpr qint64 kFrameBufferBytes = WebRemoteServer::kMaxMessageBytes + 1024;
constexpr int kMaxFrameHeaderBytes = 14;
// After an accept that failed (out of descriptors), listening resumes after this.
constexpr int kAcceptRetryMs = 500;

quint64 descriptorLimit() {
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return quint64(limit.rlim_cur);
#endif
    return RemoteLimits::kMaxConnections * 4;
}

// One text per address: an IPv4 peer reached over an IPv6 socket is the same peer.
QString peerKey(const QTcpSocket *socket) {
    QHostAddress address = socket->peerAddress();
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString();
    address.setScopeId(QString());
    return address.toString();
}

} // namespace

struct WebRemoteServer::Connection : QObject {
    enum class Stage { Head, WebSocket, Closing };
    using QObject::QObject;

    QTcpSocket *socket = nullptr; // a child
    QTimer *timer = nullptr;      // the deadline of the stage: head, idle, ping or close
    QString peer;
    Stage stage = Stage::Head;
    bool trusted = false; // has asked for something with the token
    bool idle = false;    // trusted and waiting for its next request
    quint64 client = 0;   // a WebSocket's number
    QByteArray message;   // a text message arriving in fragments
    bool inMessage = false;
    bool awaitingPong = false;
    bool gone = false; // forgotten: no longer written to or counted
};

WebRemoteServer::WebRemoteServer(QObject *parent) : QObject(parent) {
    clock_.start();
}

WebRemoteServer::~WebRemoteServer() {
    stop();
}

void WebRemoteServer::setLimits(const RemoteLimits &limits) {
    limits_ = limits;
    if (tcp_ && limits.maxConnections > 0)
        maxConnections_ = limits.maxConnections;
}

RemoteLimits WebRemoteServer::limits() const {
    RemoteLimits in = limits_;
    in.maxConnections = tcp_                         ? maxConnections_
                        : limits_.maxConnections > 0 ? limits_.maxConnections
                                                     : RemoteConnectionLimit(descriptorLimit());
    return in;
}

bool WebRemoteServer::start(const QHostAddress &address, quint16 port, QString *error) {
    stop();
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(address, port)) {
        if (error)
            *error = tcp->errorString();
        delete tcp;
        return false;
    }
    token_ = NewRemoteToken();
    address_ = address;
    port_ = tcp->serverPort();
    hosts_ = AllowedHosts(address_, QNetworkInterface::allAddresses());
    maxConnections_ = limits().maxConnections;
    connect(tcp, &QTcpServer::newConnection, this, [this, tcp] {
        while (QTcpSocket *socket = tcp->nextPendingConnection())
            admit(socket);
    });
    // Qt stops listening when an accept fails for want of descriptors; the remote must not stay
    // deaf once they are free again.
    connect(tcp, &QTcpServer::acceptError, this,
            [tcp] { QTimer::singleShot(kAcceptRetryMs, tcp, [tcp] { tcp->resumeAccepting(); }); });
    tcp_ = tcp;
    emit runningChanged(true);
    return true;
}

void WebRemoteServer::stop() {
    if (!tcp_)
        return;
    const QList<Connection *> all = connections_;
    connections_.clear();
    perPeer_.clear();
    clients_.clear();
    for (Connection *c : all) {
        c->socket->disconnect(c);
        c->timer->stop();
        c->socket->abort();
        // Later: stop() may come from inside a socket's own signal.
        c->deleteLater();
    }
    delete tcp_;
    tcp_ = nullptr;
    token_.clear();
    emit clientsChanged(0);
    emit runningChanged(false);
}

QStringList WebRemoteServer::pageUrls() const {
    if (!tcp_)
        return {};
    // Addresses of the local network first, IPv4 before IPv6: those are the ones a phone can
    // open. Link-local IPv6 addresses need a zone a browser's address cannot carry.
    QStringList byRank[3];
    for (const QString &host : hosts_) {
        if (host == QLatin1String("localhost"))
            continue;
        const QString bare =
            host.startsWith(QLatin1Char('[')) ? host.mid(1, host.size() - 2) : host;
        const QHostAddress a(bare);
        if (a.isLinkLocal())
            continue;
        const int rank = a.isLoopback() ? 2 : a.protocol() == QAbstractSocket::IPv4Protocol ? 0 : 1;
        byRank[rank] << QStringLiteral("http://%1:%2/%3/").arg(host).arg(port_).arg(token_);
    }
    return byRank[0] + byRank[1] + byRank[2];
}

QString WebRemoteServer::pageUrl() const {
    if (!tcp_)
        return {};
    const QStringList urls = pageUrls();
    return urls.isEmpty() ? RemotePageUrl(address_, port_, token_) : urls.first();
}

// ---- Connections ---------------------------------------------------------------------------

void WebRemoteServer::admit(QTcpSocket *socket) {
    const QString peer = peerKey(socket);
    if (!makeRoomFor(peer)) {
        logRefusal(
            peer,
            QStringLiteral("refused a connection from %1: too many connections open").arg(peer));
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *c = new Connection(this);
    c->socket = socket;
    c->peer = peer;
    socket->setParent(c);
    // The socket itself holds no more than a request head; the rest waits in the system's
    // buffers, and the sender with it.
    socket->setReadBufferSize(RemoteLimits::kMaxHeadBytes);
    c->timer = new QTimer(c);
    c->timer->setSingleShot(true);
    connect(c->timer, &QTimer::timeout, c, [this, c] { timedOut(c); });
    connect(socket, &QTcpSocket::readyRead, c, [this, c] {
        if (c->stage == Connection::Stage::Head)
            readHeads(c);
        else if (c->stage == Connection::Stage::WebSocket)
            readFrames(c);
    });
    connect(socket, &QTcpSocket::disconnected, c, [this, c] { forget(c); });
    connections_.append(c);
    ++perPeer_[peer];
    c->timer->start(limits_.headTimeoutMs);
    if (socket->bytesAvailable() > 0)
        readHeads(c);
}

// A new connection takes the place of the oldest one that is closing anyway, or has not shown
// the token, or is kept alive with nothing asked: first among those of its own address when
// that has as many as it may, then among all. An address that opens connections by the hundred
// thus cannot keep a page from loading.
bool WebRemoteServer::makeRoomFor(const QString &peer) {
    const auto oldestSpare = [this](const QString *of) -> Connection * {
        for (int rank = 0; rank < 3; ++rank) {
            for (Connection *c : std::as_const(connections_)) {
                if (of && c->peer != *of)
                    continue;
                const bool spare = rank == 0   ? c->stage == Connection::Stage::Closing
                                   : rank == 1 ? c->stage == Connection::Stage::Head && !c->trusted
                                               : c->stage == Connection::Stage::Head && c->idle;
                if (spare)
                    return c;
            }
        }
        return nullptr;
    };
    if (perPeer_.value(peer) >= limits_.maxPerPeer) {
        Connection *spare = oldestSpare(&peer);
        if (!spare)
            return false;
        cut(spare);
    }
    if (connections_.size() >= maxConnections_) {
        Connection *spare = oldestSpare(nullptr);
        if (!spare)
            return false;
        cut(spare);
    }
    return true;
}

void WebRemoteServer::timedOut(Connection *c) {
    switch (c->stage) {
    case Connection::Stage::Head:
    case Connection::Stage::Closing:
        cut(c);
        return;
    case Connection::Stage::WebSocket:
        // Silent for a while: a page answers a ping at once, a phone that went away does not.
        if (c->awaitingPong) {
            cut(c);
            return;
        }
        c->awaitingPong = true;
        if (write(c, ServerFrame(WsOp::Ping, {})))
            c->timer->start(limits_.pongTimeoutMs);
        return;
    }
}

void WebRemoteServer::readHeads(Connection *c) {
    // A loop: a browser may send its next request before the answer to the last one.
    while (c->stage == Connection::Stage::Head) {
        const QByteArray bytes = c->socket->peek(RemoteLimits::kMaxHeadBytes);
        if (bytes.isEmpty())
            return;
        if (c->idle) {
            c->idle = false;
            c->timer->start(limits_.headTimeoutMs);
        }
        const qsizetype end = RequestHeadEnd(bytes, RemoteLimits::kMaxHeadBytes);
        if (end == 0)
            return;
        if (end < 0) {
            refuse(c,
                   QStringLiteral("a request head over %1 bytes").arg(RemoteLimits::kMaxHeadBytes));
            return;
        }
        // Read rather than skipped: only a read lets a full buffer take more from the system.
        c->socket->read(end);
        RequestHead head;
        if (!ParseRequestHead(bytes.left(end), &head)) {
            refuse(c, QStringLiteral("not an HTTP request"));
            return;
        }
        const RemoteRoute route = RouteRemoteRequest(head, token_.toLatin1(), hosts_, port_);
        switch (route.kind) {
        case RemoteRoute::Kind::Refuse:
            refuse(c, route.reason);
            return;
        case RemoteRoute::Kind::WebSocket:
            if (clients_.size() >= kMaxClients) {
                refuse(c, QStringLiteral("%1 pages are open already").arg(kMaxClients));
                return;
            }
            upgrade(c, route.key);
            return;
        case RemoteRoute::Kind::Redirect:
            respond(c, "302 Found", {{"Location", route.location}, {"Cache-Control", "no-store"}});
            break;
        case RemoteRoute::Kind::Page: {
            const RemoteResource &r = RemoteResources().at(route.resource);
            respond(c, "200 OK",
                    {{"Content-Type", r.type},
                     {"Cache-Control", "no-store"},
                     {"Referrer-Policy", "no-referrer"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' "
                      "data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                      "frame-ancestors 'none'"}},
                    resource(r.file));
            break;
        }
        }
        if (c->stage != Connection::Stage::Head)
            return;
        c->trusted = true;
        if (!route.keepAlive) {
            finish(c);
            return;
        }
        c->idle = true;
        c->timer->start(limits_.idleTimeoutMs);
    }
}

void WebRemoteServer::respond(Connection *c, const QByteArray &status, const Fields &fields,
                              const QByteArray &body) {
    QByteArray bytes = "HTTP/1.1 " + status + "\r\n";
    for (const auto &field : fields)
        bytes += field.first + ": " + field.second + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    write(c, bytes);
}

bool WebRemoteServer::write(Connection *c, const QByteArray &bytes) {
    if (c->gone || c->stage == Connection::Stage::Closing)
        return false;
    c->socket->write(bytes);
    if (c->socket->bytesToWrite() <= limits_.maxQueuedBytes)
        return true;
    logRefusal(c->peer, QStringLiteral("dropped a connection of %1: it does not read what is "
                                       "sent to it")
                            .arg(c->peer));
    cut(c);
    return false;
}

void WebRemoteServer::refuse(Connection *c, const QString &reason) {
    logRefusal(c->peer, QStringLiteral("refused a request from %1: %2").arg(c->peer, reason));
    respond(c, "403 Forbidden", {{"Connection", "close"}});
    if (!c->gone)
        finish(c);
}

void WebRemoteServer::finish(Connection *c) {
    if (c->client) {
        clients_.remove(c->client);
        c->client = 0;
        emit clientsChanged(clientCount());
    }
    c->stage = Connection::Stage::Closing;
    c->timer->start(limits_.closeGraceMs);
    // Emits disconnected() at once when everything is written: forget() then runs inside.
    c->socket->disconnectFromHost();
}

void WebRemoteServer::cut(Connection *c) {
    forget(c);
    c->socket->abort();
}

void WebRemoteServer::forget(Connection *c) {
    if (c->gone)
        return;
    c->gone = true;
    c->stage = Connection::Stage::Closing;
    connections_.removeOne(c);
    if (--perPeer_[c->peer] <= 0)
        perPeer_.remove(c->peer);
    c->socket->disconnect(c);
    c->timer->stop();
    if (c->client) {
        clients_.remove(c->client);
        c->client = 0;
        emit clientsChanged(clientCount());
    }
    c->deleteLater();
}

void WebRemoteServer::logRefusal(const QString &peer, const QString &text) {
    const QString line = refusals_.line(peer, text, clock_.elapsed());
    if (!line.isEmpty())
        qCWarning(lcWebRemote).noquote() << line;
}

QByteArray WebRemoteServer::resource(const QString &name) const {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- WebSockets ----------------------------------------------------------------------------

void WebRemoteServer::upgrade(Connection *c, const QByteArray &key) {
    // No subprotocol and no extension: frames are plain RFC 6455.
    if (!write(c, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                  "Upgrade\r\nSec-WebSocket-Accept: " +
                      WebSocketAccept(key) + "\r\n\r\n"))
        return;
    c->stage = Connection::Stage::WebSocket;
    c->trusted = true;
    c->idle = false;
    c->socket->setReadBufferSize(kFrameBufferBytes);
    c->client = nextClient_++;
    clients_.insert(c->client, c);
    c->timer->start(limits_.pingIntervalMs);
    const quint64 id = c->client;
    emit clientsChanged(clientCount());
    emit clientConnected(id);
    if (clients_.value(id) == c)
        readFrames(c);
}

void WebRemoteServer::readFrames(Connection *c) {
    while (c->stage == Connection::Stage::WebSocket) {
        ClientFrameHeader frame;
        switch (ReadClientFrameHeader(c->socket->peek(kMaxFrameHeaderBytes), kMaxMessageBytes,
                                      &frame)) {
        case FrameCheck::Incomplete:
            return;
        case FrameCheck::Invalid:
            closeWebSocket(c, WsCode::ProtocolError);
            return;
        case FrameCheck::TooLarge:
            closeWebSocket(c, WsCode::TooBig);
            return;
        case FrameCheck::Ok:
            break;
        }
        if (c->socket->bytesAvailable() < qint64(frame.size + frame.length))
            return;
        c->socket->read(frame.size);
        QByteArray payload = c->socket->read(qint64(frame.length));
        UnmaskPayload(&payload, frame.mask);
        frameReceived(c, frame, payload);
    }
}

void WebRemoteServer::frameReceived(Connection *c, const ClientFrameHeader &frame,
                                    const QByteArray &payload) {
    c->awaitingPong = false;
    c->timer->start(limits_.pingIntervalMs);
    switch (frame.opcode) {
    case WsOp::Text:
        if (c->inMessage) {
            closeWebSocket(c, WsCode::ProtocolError);
            return;
        }
        c->message = payload;
        break;
    case WsOp::Continuation:
        if (!c->inMessage) {
            closeWebSocket(c, WsCode::ProtocolError);
            return;
        }
        if (c->message.size() + payload.size() > kMaxMessageBytes) {
            closeWebSocket(c, WsCode::TooBig);
            return;
        }
        c->message += payload;
        break;
    case WsOp::Binary:
        // The page sends text only.
        closeWebSocket(c, WsCode::Unsupported);
        return;
    case WsOp::Close:
        // The answer repeats the status code, then the connection ends.
        if (payload.size() == 1) {
            closeWebSocket(c, WsCode::ProtocolError);
        } else if (write(c, ServerFrame(WsOp::Close, payload.left(2)))) {
            finish(c);
        }
        return;
    case WsOp::Ping:
        write(c, ServerFrame(WsOp::Pong, payload));
        return;
    default: // a pong: the page is there
        return;
    }
    c->inMessage = !frame.fin;
    if (c->inMessage)
        return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(c->message);
    c->message.clear();
    if (utf8.hasError()) {
        closeWebSocket(c, WsCode::BadData);
        return;
    }
    onMessage(c->client, text);
}

void WebRemoteServer::closeWebSocket(Connection *c, quint16 code) {
    if (write(c, ServerFrame(WsOp::Close, CloseFramePayload(code))))
        finish(c);
}

void WebRemoteServer::onMessage(quint64 client, const QString &text) {
    RemoteCommand command;
    QString error;
    if (!ParseRemoteCommand(text.toUtf8(), &command, &error)) {
        QJsonObject answer{{QStringLiteral("type"), QStringLiteral("refused")},
                           {QStringLiteral("reason"), error}};
        sendTo(client, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        return;
    }
    emit commandReceived(client, command);
}

void WebRemoteServer::broadcast(const QByteArray &message) {
    const QByteArray frame = ServerFrame(WsOp::Text, message);
    const QList<Connection *> clients = clients_.values();
    for (Connection *c : clients)
        write(c, frame);
}

void WebRemoteServer::sendTo(quint64 client, const QByteArray &message) {
    if (Connection *c = clients_.value(client))
        write(c, ServerFrame(WsOp::Text, message));
}
