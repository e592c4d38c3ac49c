#pragma once

// A web remote page's side for tests: a WebSocket that keeps every message it receives, and
// raw HTTP requests for what a browser would not send.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

// A page's WebSocket: everything it receives, parsed.
struct RemoteClient {
    QWebSocket socket;
    QList<QJsonObject> messages;
    qint64 nextId = 1;
    bool failed = false;

    explicit RemoteClient(const QString &origin) : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            messages << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         [this] { failed = true; });
    }
    bool open(const QUrl &url) {
        socket.open(url);
        const bool settled = QTest::qWaitFor(
            [this] {
                return failed || socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        // The first state comes with the connection.
        return settled && !failed && socket.state() == QAbstractSocket::ConnectedState &&
               QTest::qWaitFor([this] { return !states().isEmpty(); }, 5000);
    }
    QList<QJsonObject> states() const {
        QList<QJsonObject> out;
        for (const QJsonObject &m : messages)
            if (m.value("type").toString() == QLatin1String("state"))
                out << m;
        return out;
    }
    QJsonObject state() const { return states().isEmpty() ? QJsonObject() : states().last(); }
    qint64 post(QJsonObject command) {
        const qint64 id = nextId++;
        command.insert("id", id);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson()));
        return id;
    }
    QJsonObject answerTo(qint64 id) const {
        for (const QJsonObject &m : messages)
            if (m.value("id").toInteger() == id && m.value("type").toString() != "state")
                return m;
        return {};
    }
    // Sends one command and waits for its answer ("done", "refused" or "superseded").
    QJsonObject run(const QJsonObject &command) {
        const qint64 id = post(command);
        if (!QTest::qWaitFor([&] { return !answerTo(id).isEmpty(); }, 10000))
            return {};
        return answerTo(id);
    }
};

inline QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Sends a raw HTTP request and returns everything the server answers until it closes the
// connection or goes quiet.
inline QByteArray rawHttp(quint16 port, const QByteArray &request, QTcpSocket *keep = nullptr,
                          const QHostAddress &from = {}) {
    QTcpSocket own;
    QTcpSocket &s = keep ? *keep : own;
    if (!from.isNull())
        s.bind(from);
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000))
        return "<no connection>";
    s.write(request);
    QByteArray answer;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 400) {
        QTest::qWait(20);
        if (s.bytesAvailable() > 0) {
            answer += s.readAll();
            quiet.restart();
        }
        if (s.state() != QAbstractSocket::ConnectedState)
            break;
    }
    return answer + s.readAll();
}

inline QByteArray get(const QByteArray &path, quint16 port, const QByteArray &extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
           extra + "\r\n";
}

inline QByteArray upgrade(const QByteArray &origin) {
    return "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
           "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n");
}
