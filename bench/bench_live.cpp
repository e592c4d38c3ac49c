// Figures for live mode on the web remote: the time from a live reading published by the
// Measure window's side to a page's WebSocket receiving it, over loopback, while the generator
// is kept busy by pattern commands (state pushes beside the readings). The page side runs in its
// own thread, so that the time includes the program's event loop getting to the reading.
// The figure to meet: at most 100 ms.
#include "bench/BenchSupport.h"
#include "history/HistoryStore.h"
#include "measure/LiveFeed.h"
#include "model/ControlModel.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/WebRemoteServer.h"
#include "session/ChannelClock.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t - start).count();
}

// A page's WebSocket with a plain socket in its own thread: the handshake, then the server's
// unmasked text frames, each live reading's count noted with the time it arrived.
class PageThread : public QThread {
public:
    PageThread(quint16 port, QString token, Clock::time_point start)
        : port_(port), token_(std::move(token)), start_(start) {}
    std::atomic<bool> ready{false};
    std::atomic<bool> quit{false};
    QMutex lock;
    std::map<int, double> arrived; // count -> ms

protected:
    void run() override {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port_);
        if (!s.waitForConnected(5000))
            return;
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port_);
        s.write("GET /" + token_.toLatin1() + "/ws HTTP/1.1\r\nHost: " + host +
                "\r\nOrigin: http://" + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray buffer;
        while (!buffer.contains("\r\n\r\n") && s.waitForReadyRead(5000))
            buffer += s.readAll();
        if (!buffer.startsWith("HTTP/1.1 101"))
            return;
        buffer.remove(0, buffer.indexOf("\r\n\r\n") + 4);
        ready = true;
        while (!quit) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(50))
                continue;
            buffer += s.readAll();
            const Clock::time_point now = Clock::now();
            for (;;) {
                if (buffer.size() < 2)
                    break;
                const auto *b = reinterpret_cast<const uchar *>(buffer.constData());
                qint64 length = b[1] & 0x7f;
                int header = 2;
                if (length == 126) {
                    if (buffer.size() < 4)
                        break;
                    length = (b[2] << 8) | b[3];
                    header = 4;
                } else if (length == 127) {
                    if (buffer.size() < 10)
                        break;
                    length = 0;
                    for (int i = 0; i < 8; ++i)
                        length = (length << 8) | b[2 + i];
                    header = 10;
                }
                if (buffer.size() < header + length)
                    break;
                const QByteArray payload = buffer.mid(header, length);
                buffer.remove(0, header + length);
                const QJsonObject m = QJsonDocument::fromJson(payload).object();
                if (m.value("type").toString() != QLatin1String("live"))
                    continue;
                const int count = m.value("reading").toObject().value("count").toInt();
                QMutexLocker hold(&lock);
                if (count > 0 && !arrived.count(count))
                    arrived[count] = msSince(start_, now);
            }
        }
    }

private:
    quint16 port_;
    QString token_;
    Clock::time_point start_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    constexpr int kReadings = 300;
    constexpr int kIntervalMs = 20; // faster than any meter reads
    constexpr int kPages = 3;

    auto ports = std::make_unique<VirtualSerialPort>();
    ports->addDevice(QStringLiteral("ttyV0"));
    GeneratorSession session(std::move(ports), std::make_unique<TimerClock>());
    session.setBaudRate(115200);
    if (!session.search().found()) {
        std::fprintf(stderr, "bench_live: the virtual generator did not answer\n");
        return 1;
    }
    session.settleVersion();
    ControlModel model(&session);
    model.setConnectedText(QStringLiteral("True"));
    model.buildPatternTables();
    HistoryStore history(session);
    JoinHistoryToModel(model, history);
    WebRemoteServer server;
    QString error;
    if (!server.start(QHostAddress::LocalHost, 0, &error)) {
        std::fprintf(stderr, "bench_live: %s\n", qPrintable(error));
        return 1;
    }
    RemoteModelAdapter adapter(&model, &history, &server);
    LiveFeed feed;
    adapter.setLiveFeed(&feed);
    adapter.setReady();

    const Clock::time_point start = Clock::now();
    std::vector<std::unique_ptr<PageThread>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<PageThread>(server.port(), server.token(), start));
        pages.back()->start();
    }
    const auto allReady = [&] {
        for (const auto &p : pages)
            if (!p->ready)
                return false;
        return true;
    };
    QTimer wait;
    QEventLoop loop;
    QObject::connect(&wait, &QTimer::timeout, &loop, [&] {
        if (allReady())
            loop.quit();
    });
    wait.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    wait.stop();
    if (!allReady()) {
        std::fprintf(stderr, "bench_live: the pages did not connect\n");
        return 1;
    }

    feed.started({QStringLiteral("white"), QStringLiteral("gray 50 %")}, 0);
    std::vector<double> published(kReadings + 1, 0);
    int count = 0;
    // The generator kept busy beside the readings: a pattern every 50 ms, each a state push.
    QTimer patterns;
    int pattern = 0;
    QObject::connect(&patterns, &QTimer::timeout, [&] {
        if (!model.busy())
            model.activate(QStringLiteral("Color75"), 1 + (pattern++ % 6));
    });
    patterns.start(50);
    QTimer readings;
    QObject::connect(&readings, &QTimer::timeout, [&] {
        if (count == kReadings) {
            readings.stop();
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            return;
        }
        LiveReading r;
        r.patch = QStringLiteral("white");
        r.steps = 2;
        r.Y = 100 + count % 7;
        r.xy = {0.3127, 0.329};
        r.cct = 6500;
        r.deltaE = 0.5;
        r.balance = {100.4, 99.8, 99.9};
        r.count = ++count;
        published[count] = msSince(start, Clock::now());
        feed.publish(r);
    });
    readings.start(kIntervalMs);
    loop.exec();
    patterns.stop();
    feed.ended(QString());

    std::vector<double> latency;
    int missing = 0;
    for (auto &p : pages) {
        p->quit = true;
        p->wait();
        QMutexLocker hold(&p->lock);
        for (int c = 1; c <= kReadings; ++c) {
            const auto it = p->arrived.find(c);
            if (it == p->arrived.end())
                ++missing;
            else
                latency.push_back(it->second - published[c]);
        }
    }
    if (latency.empty()) {
        std::fprintf(stderr, "bench_live: no reading arrived\n");
        return 1;
    }
    std::printf("live reading -> page over loopback: %d readings every %d ms to %d pages, "
                "%d pattern commands sent beside them\n",
                kReadings, kIntervalMs, kPages, history.rowCount());
    std::printf("  median %.2f ms, 99th percentile %.2f ms, max %.2f ms (limit 100 ms); "
                "missing %d\n",
                bench::percentile(latency, 0.5), bench::percentile(latency, 0.99),
                bench::percentile(latency, 1.0), missing);
    return bench::percentile(latency, 1.0) <= 100 && missing == 0 ? 0 : 2;
}
