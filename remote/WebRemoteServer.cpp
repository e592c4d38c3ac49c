#include "remote/WebRemoteServer.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

namespace {

const QByteArray kWebSocketName = QByteArrayLiteral("ws");

// The page, its style and its script, and how each is served.
struct Resource {
    const char *name;
    const char *file;
    const char *type;
};
const Resource kResources[] = {
    {"", ":/remote/index.html", "text/html; charset=utf-8"},
    {"remote.css", ":/remote/remote.css", "text/css; charset=utf-8"},
    {"remote.js", ":/remote/remote.js", "text/javascript; charset=utf-8"},
};

bool isWebSocketUpgrade(const QHttpServerRequest &request) {
    return request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) ==
           0;
}

} // namespace

// Returning false from handleRequest() sends the 403 of missingHandler(); for a WebSocket
// upgrade that also keeps the upgrade from happening. Returning true without writing lets
// Qt HTTP Server hand the connection to its WebSocket side.
class WebRemoteServer::Http : public QAbstractHttpServer {
public:
    explicit Http(WebRemoteServer *owner) : QAbstractHttpServer(owner), owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override {
        if (request.method() != QHttpServerRequest::Method::Get)
            return false;
        // A page that names another host is a rebinding attempt, whatever its token.
        if (!HostAllowed(request.value(QByteArrayLiteral("host")), owner_->hosts_, owner_->port_))
            return false;
        const QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();
        const QList<QByteArray> parts = path.split('/');
        // "/TOKEN" gives ["", TOKEN]; "/TOKEN/x" gives ["", TOKEN, x].
        if (parts.size() < 2 || parts.size() > 3 || !parts.at(0).isEmpty())
            return false;
        if (!SameToken(parts.at(1), owner_->token_.toLatin1()))
            return false;
        if (isWebSocketUpgrade(request)) {
            if (parts.size() != 3 || parts.at(2) != kWebSocketName)
                return false;
            if (!OriginAllowed(request.value(QByteArrayLiteral("origin")), owner_->hosts_,
                               owner_->port_))
                return false;
            return owner_->clients_.size() < kMaxClients;
        }
        if (parts.size() == 2) {
            // The address without its last slash: the page's own links need it.
            makeResponder(request, socket)
                .write({{QByteArrayLiteral("Location"), path + '/'},
                        {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}},
                       QHttpServerResponder::StatusCode::Found);
            return true;
        }
        for (const Resource &r : kResources) {
            if (parts.at(2) != r.name)
                continue;
            makeResponder(request, socket)
                .write(owner_->resource(QLatin1String(r.file)),
                       {{QByteArrayLiteral("Content-Type"), QByteArray(r.type)},
                        {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")},
                        {QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")},
                        {QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")},
                        {QByteArrayLiteral("Content-Security-Policy"),
                         QByteArrayLiteral("default-src 'none'; script-src 'self'; style-src "
                                           "'self'; img-src 'self' data:; connect-src 'self'; "
                                           "base-uri 'none'; form-action 'none'; "
                                           "frame-ancestors 'none'")}});
            return true;
        }
        return false;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Forbidden);
    }

private:
    WebRemoteServer *owner_;
};

WebRemoteServer::WebRemoteServer(QObject *parent) : QObject(parent) {}

WebRemoteServer::~WebRemoteServer() {
    stop();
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
    http_ = new Http(this);
    connect(http_, &QAbstractHttpServer::newWebSocketConnection, this,
            &WebRemoteServer::acceptWebSockets);
    http_->bind(tcp);
    tcp_ = tcp;
    emit runningChanged(true);
    return true;
}

void WebRemoteServer::stop() {
    if (!tcp_)
        return;
    const auto clients = clients_;
    clients_.clear();
    // Gone before the HTTP server, whose listening socket their connections came from.
    for (QWebSocket *socket : clients) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    for (const QPointer<QWebSocket> &socket : std::as_const(dropped_))
        delete socket.data();
    dropped_.clear();
    // The HTTP server owns the listening socket and, through it, every open page connection.
    delete http_;
    http_ = nullptr;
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

void WebRemoteServer::acceptWebSockets() {
    while (http_ && http_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = http_->nextPendingWebSocketConnection();
        if (!socket)
            break;
        QWebSocket *ws = socket.release();
        ws->setParent(this);
        ws->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        ws->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        const quint64 id = nextClient_++;
        clients_.insert(id, ws);
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, id](const QString &text) { onMessage(id, text); });
        // The page sends text only; anything else ends the connection.
        connect(ws, &QWebSocket::binaryMessageReceived, this, [this, id] { dropClient(id); });
        connect(ws, &QWebSocket::disconnected, this, [this, id] { dropClient(id); });
        emit clientsChanged(clientCount());
        emit clientConnected(id);
    }
}

void WebRemoteServer::dropClient(quint64 client) {
    QWebSocket *ws = clients_.take(client);
    if (!ws)
        return;
    ws->disconnect(this);
    ws->abort();
    // Later: this may run inside one of the socket's own signals.
    ws->deleteLater();
    dropped_.removeAll(nullptr);
    dropped_.append(ws);
    emit clientsChanged(clientCount());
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
    const QString text = QString::fromUtf8(message);
    for (QWebSocket *ws : std::as_const(clients_))
        ws->sendTextMessage(text);
}

void WebRemoteServer::sendTo(quint64 client, const QByteArray &message) {
    if (QWebSocket *ws = clients_.value(client))
        ws->sendTextMessage(QString::fromUtf8(message));
}

QByteArray WebRemoteServer::resource(const QString &name) const {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
