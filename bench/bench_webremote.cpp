// Figures for the web remote under load from one machine on loopback: what four 100 MB uploads
// without the token cost the program's memory, and how long a page takes to load while 1061
// idle connections are open (the desktop's usual descriptor limit is 1024).
#include "remote/WebRemoteServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Runs the event loop until `done` or `ms` have passed; false on the deadline.
template <typename F> bool runUntil(F done, int ms) {
    QElapsedTimer time;
    time.start();
    while (!done()) {
        if (time.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void uploads(WebRemoteServer &server) {
    constexpr int kClients = 4;
    constexpr qint64 kBody = 100 << 20;
    const QByteArray chunk(64 * 1024, 'x');
    const QByteArray head =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
        "\r\nContent-Length: " + QByteArray::number(kBody) + "\r\n\r\n";
    const double rssBefore = statusMiB("VmRSS");
    const double peakBefore = statusMiB("VmHWM");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<qint64> taken(kClients, 0), queued(kClients, 0);
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(clients[i].get(), &QTcpSocket::bytesWritten,
                         [&taken, i](qint64 n) { taken[i] += n; });
        clients[i]->connectToHost(QHostAddress::LocalHost, server.port());
    }
    QElapsedTimer time;
    time.start();
    const auto active = [&](int i) {
        return clients[i]->state() == QAbstractSocket::ConnectedState && queued[i] < kBody;
    };
    runUntil(
        [&] {
            bool any = false;
            for (int i = 0; i < kClients; ++i) {
                if (clients[i]->state() == QAbstractSocket::ConnectedState && queued[i] == 0) {
                    clients[i]->write(head);
                    queued[i] = 1;
                }
                if (active(i) && clients[i]->bytesToWrite() < 4 * chunk.size()) {
                    clients[i]->write(chunk);
                    queued[i] += chunk.size();
                }
                any = any || clients[i]->state() != QAbstractSocket::UnconnectedState;
            }
            return !any;
        },
        60000);
    const double seconds = double(time.elapsed()) / 1000.0;
    runUntil([&] { return server.connectionCount() == 0; }, 10000);
    std::printf("4 uploads of 100 MB without the token, at once:\n");
    for (int i = 0; i < kClients; ++i)
        std::printf("  client %d: %.2f MB taken before the close\n", i + 1, double(taken[i]) / 1e6);
    std::printf("  %.2f s; peak RSS +%.1f MiB, RSS after +%.1f MiB (client buffers included)\n",
                seconds, statusMiB("VmHWM") - peakBefore, statusMiB("VmRSS") - rssBefore);
}

void idleThenPage(WebRemoteServer &server) {
    constexpr int kIdle = 1061;
    // Both ends of every connection are in this process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * kIdle + 64 && limit.rlim_max >= 2 * kIdle + 64) {
        limit.rlim_cur = 2 * kIdle + 64;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
        if (i % 50 == 49)
            runUntil([] { return false; }, 20);
    }
    runUntil(
        [&] {
            for (const auto &s : idle)
                if (s->state() == QAbstractSocket::ConnectingState ||
                    s->state() == QAbstractSocket::HostLookupState)
                    return false;
            return true;
        },
        30000);
    // Until the clients have seen every connection the server let go of.
    int open = 0;
    runUntil(
        [&] {
            open = 0;
            for (const auto &s : idle)
                open += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
            return open == server.connectionCount();
        },
        5000);
    const int held = server.connectionCount();
    QTcpSocket page;
    QByteArray answer;
    QObject::connect(&page, &QTcpSocket::readyRead, [&] { answer += page.readAll(); });
    QElapsedTimer time;
    time.start();
    page.connectToHost(QHostAddress::LocalHost, server.port());
    page.write("GET /" + server.token().toLatin1() + "/ HTTP/1.1\r\nHost: 127.0.0.1:" +
               QByteArray::number(server.port()) + "\r\nConnection: close\r\n\r\n");
    const bool loaded =
        runUntil([&] { return page.state() == QAbstractSocket::UnconnectedState; }, 30000);
    std::printf("%d idle connections from one address: the server holds %d (%d per address, "
                "%d in all), the clients see %d open\n",
                kIdle, held, server.limits().maxPerPeer, server.limits().maxConnections, open);
    std::printf("  then the page: %s in %lld ms\n",
                loaded && answer.startsWith("HTTP/1.1 200 ") ? "200" : "NOT LOADED",
                time.elapsed());
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    WebRemoteServer server;
    QString error;
    if (!server.start(QHostAddress::LocalHost, 0, &error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    uploads(server);
    idleThenPage(server);
    return 0;
}
