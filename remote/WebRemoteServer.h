#pragma once

#include "remote/RemoteRules.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractHttpServer;
class QTcpServer;
class QWebSocket;

// The web remote's network side: serves the page and its script, and carries commands in and
// state out over WebSockets. Every request must carry the token of this start in its path
// (http://HOST:PORT/TOKEN/); anything else, a WebSocket from a foreign origin, or a Host header
// naming another machine gets 403 with an empty body. Knows nothing of the window.
class WebRemoteServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxClients = 8;
    static constexpr int kMaxMessageBytes = 8192;

    explicit WebRemoteServer(QObject *parent = nullptr);
    ~WebRemoteServer() override;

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

    void broadcast(const QByteArray &message);
    void sendTo(quint64 client, const QByteArray &message);

signals:
    void commandReceived(quint64 client, const RemoteCommand &command);
    // A WebSocket was accepted; it should get the whole state at once.
    void clientConnected(quint64 client);
    void clientsChanged(int count);
    void runningChanged(bool running);

private:
    class Http;
    friend class Http;
    void acceptWebSockets();
    void onMessage(quint64 client, const QString &text);
    void dropClient(quint64 client);
    QByteArray resource(const QString &name) const;

    Http *http_ = nullptr;
    QTcpServer *tcp_ = nullptr;
    QString token_;
    QHostAddress address_;
    quint16 port_ = 0;
    QStringList hosts_;
    QHash<quint64, QWebSocket *> clients_;
    QList<QPointer<QWebSocket>> dropped_; // closed, waiting for their deferred deletion
    quint64 nextClient_ = 1;
};
