#pragma once

#include "remote/RemoteRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// The web remote's network side: serves the page and its script, and carries commands in and
// state out over WebSockets. Every request must carry the token of this start in its path
// (http://HOST:PORT/TOKEN/); anything else, a WebSocket from a foreign origin, or a Host header
// naming another machine gets 403 with an empty body. Knows nothing of the window.
//
// It reads a request's head (line and header fields, at most RemoteLimits::kMaxHeadBytes) and
// decides on it before reading anything else, so a body is never read; it speaks the server's
// side of the WebSocket protocol itself, so that it can refuse unmasked frames, ping silent
// pages and drop clients that do not read (see RemoteLimits for what a connection may cost).
class WebRemoteServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 8;
    static constexpr int kMaxMessageBytes = 8192;

    explicit WebRemoteServer(QObject *parent = nullptr);
    ~WebRemoteServer() override;

    // For the connections that follow; tests shorten the times.
    void setLimits(const RemoteLimits &limits);
    // maxConnections as in force: from the descriptor limit unless set.
    RemoteLimits limits() const;

    // Listens with a new token; false and the system's reason when the address cannot be used.
    bool start(const QHostAddress &address, quint16 port, QString *error = nullptr);
    // Closes every connection, page and WebSocket alike, and stops listening.
    void stop();
    bool isRunning() const { return tcp_ != nullptr; }

    QString token() const { return token_; }
    QHostAddress address() const { return address_; }
    quint16 port() const { return port_; }
    // The address to open: for "any address" the first address of the local network, so that
    // a phone can use it.
    QString pageUrl() const;
    // Every address the page can be opened at.
    QStringList pageUrls() const;
    int clientCount() const { return int(clients_.size()); }
    // Every open connection: pages loading or kept alive, WebSockets, refused ones closing.
    int connectionCount() const { return int(connections_.size()); }

    void broadcast(const QByteArray &message);
    void sendTo(quint64 client, const QByteArray &message);

signals:
    void commandReceived(quint64 client, const RemoteCommand &command);
    // A WebSocket was accepted; it should get the whole state at once.
    void clientConnected(quint64 client);
    void clientsChanged(int count);
    void runningChanged(bool running);

private:
    struct Connection;
    void admit(QTcpSocket *socket);
    bool makeRoomFor(const QString &peer);
    void readHeads(Connection *c);
    void readFrames(Connection *c);
    void frameReceived(Connection *c, const ClientFrameHeader &frame, const QByteArray &payload);
    void timedOut(Connection *c);
    void upgrade(Connection *c, const QByteArray &key);
    void respond(Connection *c, const QByteArray &status,
                 const QList<std::pair<QByteArray, QByteArray>> &fields,
                 const QByteArray &body = {});
    bool write(Connection *c, const QByteArray &bytes);
    void refuse(Connection *c, const QString &reason);
    void closeWebSocket(Connection *c, quint16 code);
    // Lets the peer take what was written, then closes; still counted until it is gone.
    void finish(Connection *c);
    // Closes at once.
    void cut(Connection *c);
    void forget(Connection *c);
    void logRefusal(const QString &peer, const QString &reason);
    void onMessage(quint64 client, const QString &text);
    QByteArray resource(const QString &name) const;

    QTcpServer *tcp_ = nullptr;
    QString token_;
    QHostAddress address_;
    quint16 port_ = 0;
    QStringList hosts_;
    RemoteLimits limits_;
    int maxConnections_ = RemoteLimits::kMaxConnections;
    QList<Connection *> connections_; // oldest first
    QHash<QString, int> perPeer_;
    QHash<quint64, Connection *> clients_;
    quint64 nextClient_ = 1;
    RefusalLog refusals_;
    QElapsedTimer clock_;
};
