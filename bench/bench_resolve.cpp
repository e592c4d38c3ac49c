// Figures for the calibration link: patches per second through the window's command channel over
// a pseudo-terminal (QSerialPort backend, the virtual generator answering on the master side),
// and the time from a frame written by the calibration program on loopback to the last "OK" of
// its words, beside the wire time of the same bytes at 115200 bit/s. Run with
// QT_QPA_PLATFORM=offscreen.
#include "app/App.h"
#include "app/Window1.h"
#include "bench/BenchSupport.h"
#include "platform/QtSerialPortBackend.h"
#include "session/CommandChannel.h"
#include "session/ResolveClient.h"
#include "sim/PtyGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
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
    window.Serial1->portNames();
    window.Serial1->selectPort(0);
    window.Authorized = true;
    if (!window.Serial1->open()) {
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
        // Each word and its carriage return out, "OK" CR LF back; 10 bits a byte.
        qsizetype bytes = 0;
        for (const QString &word : last.words)
            bytes += word.size() + 1 + 4;
        wireMs.push_back(double(bytes) * 10 * 1000.0 / 115200);
    }
    const double seconds = double(all.nsecsElapsed()) / 1e9;
    std::printf("pty + QSerialPort  %d patches of %lld words  %.0f patches/s  frame to last OK: "
                "median %.3f ms  p99 %.3f ms  (wire at 115200: %.3f ms)\n",
                count, static_cast<long long>(last.words.size()), count / seconds,
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(wireMs, 0.5));
    client.disconnectFrom();
    return 0;
}
