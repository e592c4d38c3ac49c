// Figures for the calibration link: patches per second through the window's command channel over
// a pseudo-terminal (QSerialPort backend, the virtual generator answering on the master side),
// and the time from a frame written by the calibration program on loopback to the last "OK" of
// its words, beside the wire time of the same bytes at 115200 bit/s. The same for the ArgyllCMS
// web display link: from a colour answered to a poll to the next poll, the one that reports the
// colour as shown. Run with QT_QPA_PLATFORM=offscreen.
#include "app/App.h"
#include "app/Window1.h"
#include "bench/BenchSupport.h"
#include "calibration/ArgyllClient.h"
#include "calibration/ResolveClient.h"
#include "platform/QtSerialPortBackend.h"
#include "session/CommandChannel.h"
#include "sim/PtyGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
using bench::DismissingDialogs;
using bench::FolderStorage;
using bench::percentile;

QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}

// A full-screen patch in 10-bit levels (shown as a colour field: seven words).
QByteArray fieldPatch(int i) {
    return QStringLiteral("<calibration><color red=\"%1\" green=\"%2\" blue=\"%3\" bits=\"10\"/>"
                          "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>")
        .arg(64 + i % 876)
        .arg(64 + (i * 7) % 876)
        .arg(64 + (i * 13) % 876)
        .toUtf8();
}

// Waits in the event loop until `done` holds or `ms` have passed.
bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// ArgyllCMS's side of the web display: holds each poll until it is answered, and remembers the
// colour the latest poll reported.
struct WebDisplay {
    QTcpServer server;
    QTcpSocket *held = nullptr;
    QByteArray buffer;
    QString reported;
    int polls = 0;

    WebDisplay() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { read(socket); });
        });
    }
    void read(QTcpSocket *socket) {
        buffer += socket->readAll();
        int end;
        while ((end = int(buffer.indexOf("\r\n\r\n"))) >= 0) {
            const QByteArray line = buffer.left(buffer.indexOf("\r\n"));
            buffer.remove(0, end + 4);
            const QByteArray target = line.split(' ').value(1);
            const QString query = QUrl::fromPercentEncoding(target.mid(target.indexOf('?') + 1));
            reported = query.left(query.lastIndexOf(QLatin1Char(' ')));
            held = socket;
            ++polls;
        }
    }
    void answer(const QByteArray &body) {
        QTcpSocket *socket = held;
        held = nullptr;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
    }
};

// What one patch costs on the wire: each word and its carriage return out, "OK" CR LF back; 10
// bits a byte at 115200 bit/s.
double wireMilliseconds(const QStringList &words) {
    qsizetype bytes = 0;
    for (const QString &word : words)
        bytes += word.size() + 1 + 4;
    return double(bytes) * 10 * 1000.0 / 115200;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    PtyGenerator pty;
    if (!pty.isValid()) {
        std::printf("no pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return 1;
    }
    QTemporaryDir prefs;
    Platform p;
    p.serial = std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()});
    p.dialogs = std::make_unique<DismissingDialogs>();
    p.storage = std::make_unique<FolderStorage>(prefs.path());
    p.ticks = std::make_unique<ElapsedTickCounter>();
    App app;
    Window1 window(std::move(p), app.menuBar());
    window.Serial1()->portNames();
    window.Serial1()->selectPort(0);
    window.Authorized = true;
    if (!window.Serial1()->open()) {
        std::printf("the pseudo-terminal did not open\n");
        return 1;
    }

    // The calibration program's side.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    ResolveClient client(window.channel());
    client.connectTo(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!waitFor([&] { return server.hasPendingConnections(); }, 5000)) {
        std::printf("the calibration link did not connect\n");
        return 1;
    }
    QTcpSocket *peer = server.nextPendingConnection();
    waitFor([&] { return client.state() == ResolveClient::State::Connected; }, 5000);

    ResolvePatchReport last;
    bool arrived = false;
    QEventLoop *waiting = nullptr; // ends as the report comes, so no poll adds to the figure
    QObject::connect(&client, &ResolveClient::patchSent, [&](const ResolvePatchReport &r) {
        last = r;
        arrived = true;
        if (waiting)
            waiting->quit();
    });

    const int count = 3000;
    std::vector<double> ms, wireMs;
    ms.reserve(count);
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < count; ++i) {
        arrived = false;
        QElapsedTimer one;
        one.start();
        peer->write(framed(fieldPatch(i)));
        peer->flush();
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!arrived)
            loop.exec();
        waiting = nullptr;
        if (!arrived || !last.complete) {
            std::printf("patch %d was not completed\n", i);
            return 1;
        }
        ms.push_back(double(one.nsecsElapsed()) / 1e6);
        wireMs.push_back(wireMilliseconds(last.words));
    }
    const double seconds = double(all.nsecsElapsed()) / 1e9;
    std::printf("pty + QSerialPort  %d patches of %lld words  %.0f patches/s  frame to last OK: "
                "median %.3f ms  p99 %.3f ms  (wire at 115200: %.3f ms)\n",
                count, static_cast<long long>(last.words.size()), count / seconds,
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(wireMs, 0.5));
    client.disconnectFrom();

    // The ArgyllCMS web display link over the same channel.
    WebDisplay display;
    ArgyllClient argyll(window.channel());
    QStringList argyllWords;
    QObject::connect(&argyll, &CalibrationClient::patchSent,
                     [&](const ResolvePatchReport &r) { argyllWords = r.words; });
    argyll.connectTo(QStringLiteral("127.0.0.1"), display.server.serverPort());
    if (!waitFor([&] { return display.held != nullptr; }, 5000)) {
        std::printf("the ArgyllCMS link did not poll\n");
        return 1;
    }
    const int argyllCount = 2000;
    std::vector<double> ackMs, argyllWireMs;
    ackMs.reserve(argyllCount);
    QElapsedTimer argyllAll;
    argyllAll.start();
    for (int i = 0; i < argyllCount; ++i) {
        // Every colour differs from the one before it, so each answer is a new patch.
        const int r = (i * 37) % 256, g = (i * 91 + 1) % 256, b = (i * 13 + 2) % 256;
        const QString expected = QStringLiteral("rgb(%1, %2, %3)").arg(r).arg(g).arg(b);
        QElapsedTimer one;
        one.start();
        display.answer(QStringLiteral("#%1%2%3")
                           .arg(r, 2, 16, QLatin1Char('0'))
                           .arg(g, 2, 16, QLatin1Char('0'))
                           .arg(b, 2, 16, QLatin1Char('0'))
                           .toLatin1());
        if (!waitFor([&] { return display.held && display.reported == expected; }, 5000)) {
            std::printf("colour %d was not reported as shown\n", i);
            return 1;
        }
        ackMs.push_back(double(one.nsecsElapsed()) / 1e6);
        argyllWireMs.push_back(wireMilliseconds(argyllWords));
    }
    const double argyllSeconds = double(argyllAll.nsecsElapsed()) / 1e9;
    std::printf("ArgyllCMS web display  %d colours of %lld words  %.0f patches/s  colour to "
                "acknowledge: median %.3f ms  p99 %.3f ms  (wire at 115200: %.3f ms)\n",
                argyllCount, static_cast<long long>(argyllWords.size()),
                argyllCount / argyllSeconds, percentile(ackMs, 0.5), percentile(ackMs, 0.99),
                percentile(argyllWireMs, 0.5));
    argyll.disconnectFrom();
    return 0;
}
