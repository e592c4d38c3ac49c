// The web remote over its real HTTP and WebSocket interface, on the control model and the
// history list of a generator session with no window: who gets in, what a page can do, what a
// connection may cost. That the page's words are the window's is tst_webremote_window's part.
#include "history/HistoryStore.h"
#include "measure/LiveFeed.h"
#include "model/ControlModel.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/MenuCaptions.h"
#include "remote/QrCode.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/RemoteRules.h"
#include "remote/WebRemoteServer.h"
#include "session/ChannelClock.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"
#include "support/RemoteClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A generator session on one virtual generator with the control model, the history list and the
// web remote listening on 127.0.0.1: all a page reaches, and no window.
struct RemoteRig {
    // `setup` readies the generator before the session looks for it.
    explicit RemoteRig(const std::function<void(VirtualHxt &)> &setup = {})
        : RemoteRig(std::make_unique<VirtualSerialPort>(), setup) {}

    WebRemoteServer &server() const { return *web; }
    quint16 port() const { return web->port(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl socketUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/%2/ws").arg(port()).arg(web->token()));
    }
    // Menu steps as "Color75(1)", run as a click on the menu item runs them.
    bool run(const QStringList &items) {
        static const QRegularExpression re(QStringLiteral(R"(^(?:menu )?(\w+)\((\d+)\)$)"));
        for (const QString &item : items) {
            // A measurement takes the generator, as the Measure window does while it runs.
            if (item == QLatin1String("measuring")) {
                session->setHeld(QStringLiteral("Measuring in the Measure window"));
                continue;
            }
            const auto m = re.match(item);
            if (!m.hasMatch() || !model->menuItem(m.captured(1), m.captured(2).toInt()).enabled)
                return false;
            model->activate(m.captured(1), m.captured(2).toInt());
        }
        return true;
    }

    VirtualHxt &hxt;
    std::unique_ptr<GeneratorSession> session;
    std::unique_ptr<ControlModel> model;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<WebRemoteServer> web;
    std::unique_ptr<RemoteModelAdapter> adapter;

private:
    RemoteRig(std::unique_ptr<VirtualSerialPort> ports,
              const std::function<void(VirtualHxt &)> &setup)
        : hxt(ports->addDevice(QStringLiteral("ttyV0"))) {
        if (setup)
            setup(hxt);
        session =
            std::make_unique<GeneratorSession>(std::move(ports), std::make_unique<TimerClock>());
        session->setBaudRate(115200);
        const DiscoveryResult found = session->search();
        // As the window leaves it when nothing answered: the first port open, nothing sent.
        if (!found.found())
            session->openPort(0);
        session->settleVersion();
        model = std::make_unique<ControlModel>(session.get());
        model->setConnectedText(found.found() ? QStringLiteral("True") : QStringLiteral("False"));
        model->buildPatternTables();
        history = std::make_unique<HistoryStore>(*session);
        JoinHistoryToModel(*model, *history);
        web = std::make_unique<WebRemoteServer>();
        QString error;
        if (!web->start(QHostAddress::LocalHost, 0, &error))
            qFatal("cannot listen: %s", qPrintable(error));
        adapter = std::make_unique<RemoteModelAdapter>(model.get(), history.get(), web.get());
        adapter->setReady();
        hxt.clearTranscript();
    }
};

// A frame as a browser sends it: `first` holds the FIN bit, the reserved bits and the opcode.
QByteArray clientFrame(int first, const QByteArray &payload, bool masked = true) {
    QByteArray frame(1, char(first));
    const char maskBit = masked ? char(0x80) : char(0);
    const quint64 n = quint64(payload.size());
    if (n < 126) {
        frame += char(maskBit | char(n));
    } else if (n < 65536) {
        frame += char(maskBit | 126);
        frame += char(n >> 8);
        frame += char(n & 0xff);
    } else {
        frame += char(maskBit | 127);
        for (int i = 7; i >= 0; --i)
            frame += char((n >> (8 * i)) & 0xff);
    }
    if (!masked)
        return frame + payload;
    const char key[4] = {0x37, char(0xfa), 0x21, 0x3d};
    frame.append(key, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ key[i % 4]);
    return frame;
}

// The frames in what a server sent: opcode and payload of each complete one.
QList<std::pair<int, QByteArray>> serverFrames(const QByteArray &bytes) {
    QList<std::pair<int, QByteArray>> frames;
    qsizetype at = 0;
    while (at + 2 <= bytes.size()) {
        const auto byte = [&](qsizetype i) { return quint64(uchar(bytes[at + i])); };
        quint64 n = byte(1) & 0x7f;
        qsizetype head = 2;
        if (n == 126) {
            if (at + 4 > bytes.size())
                break;
            n = byte(2) << 8 | byte(3);
            head = 4;
        } else if (n == 127) {
            if (at + 10 > bytes.size())
                break;
            n = 0;
            for (int i = 0; i < 8; ++i)
                n = n << 8 | byte(2 + i);
            head = 10;
        }
        if ((byte(1) & 0x80) != 0 || at + head + qsizetype(n) > bytes.size())
            break; // a server never masks
        frames.append({int(byte(0) & 0x0f), bytes.mid(at + head, qsizetype(n))});
        at += head + qsizetype(n);
    }
    return frames;
}

quint16 closeCodeOf(const QByteArray &payload) {
    return payload.size() >= 2 ? quint16(uchar(payload[0]) << 8 | uchar(payload[1])) : 0;
}

// A WebSocket on a bare TCP socket: the handshake, then only the bytes the test sends. It
// answers nothing, not even a ping.
struct RawWebSocket {
    QTcpSocket socket;
    QByteArray received; // after the handshake's answer

    bool open(const RemoteRig &r, bool reads = true) {
        socket.connectToHost(QHostAddress::LocalHost, r.port());
        if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        socket.write(get("/" + r.server().token().toLatin1() + "/ws", r.port(),
                         upgrade(r.origin().toLatin1())));
        QByteArray head;
        if (!QTest::qWaitFor(
                [&] {
                    head += socket.readAll();
                    return head.contains("\r\n\r\n") ||
                           socket.state() != QAbstractSocket::ConnectedState;
                },
                5000))
            return false;
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0 || !head.startsWith("HTTP/1.1 101 "))
            return false;
        received = head.mid(end + 4);
        if (reads) {
            QObject::connect(&socket, &QTcpSocket::readyRead,
                             [this] { received += socket.readAll(); });
        } else {
            socket.setReadBufferSize(4096);
        }
        return true;
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QList<std::pair<int, QByteArray>> frames() const { return serverFrames(received); }
    bool got(int opcode) const {
        for (const auto &f : frames())
            if (f.first == opcode)
                return true;
        return false;
    }
};

// Every message Qt's logging would print, of any category, while it lives.
struct CapturedMessages {
    static inline QStringList *lines = nullptr;
    QStringList all;
    QtMessageHandler previous;
    CapturedMessages() {
        lines = &all;
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                lines->append(QStringLiteral("%1: %2").arg(QLatin1String(context.category), text));
            });
    }
    ~CapturedMessages() {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};
} // namespace

class WebRemoteTest : public QObject {
    Q_OBJECT
private slots:
    void listenAddress_data();
    void listenAddress();
    void commandParsing_data();
    void commandParsing();
    void originsAndHosts_data();
    void originsAndHosts();
    void tokens();
    void qrCode();
    void qrCodeInATerminal_data();
    void qrCodeInATerminal();
    void linkStatus_data();
    void linkStatus();
    void requestHeads_data();
    void requestHeads();
    void routes_data();
    void routes();
    void frameHeaders_data();
    void frameHeaders();
    void serverFrameLengths();
    void refusalLog_data();
    void refusalLog();
    void connectionLimit();
    void requestsWithoutTheTokenGet403_data();
    void requestsWithoutTheTokenGet403();
    void webSocketNeedsTokenAndOrigin_data();
    void webSocketNeedsTokenAndOrigin();
    void refusesWhatCannotBeDone_data();
    void refusesWhatCannotBeDone();
    void floodIsCoalesced();
    void holdIsPushedToThePage();
    void historyIsSentAroundTheSelection_data();
    void historyIsSentAroundTheSelection();
    void connectionIsSaidAsItIs_data();
    void connectionIsSaidAsItIs();
    void bodyIsNeverRead_data();
    void bodyIsNeverRead();
    void idleConnectionsCannotLockThePageOut_data();
    void idleConnectionsCannotLockThePageOut();
    void deadlinesCloseConnections_data();
    void deadlinesCloseConnections();
    void silentWebSocketsAreDropped();
    void framesFromThePage_data();
    void framesFromThePage();
    void clientThatDoesNotReadIsDropped();
    void refusalsAreLoggedOncePerMinute();
    void liveModeReachesEveryPage();
    void liveStepsAskTheFeed_data();
    void liveStepsAskTheFeed();
};

void WebRemoteTest::listenAddress_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("port alone: this computer only") << "8080" << true << "127.0.0.1" << 8080;
    QTest::newRow("free port") << "0" << true << "127.0.0.1" << 0;
    QTest::newRow("local network address") << "192.168.1.20:2416" << true << "192.168.1.20" << 2416;
    QTest::newRow("every address") << "0.0.0.0:80" << true << "0.0.0.0" << 80;
    QTest::newRow("localhost") << "localhost:9000" << true << "127.0.0.1" << 9000;
    QTest::newRow("IPv6 in brackets") << "[::1]:9000" << true << "::1" << 9000;
    QTest::newRow("IPv6 without brackets") << "::1:9000" << false << "" << 0;
    QTest::newRow("port too large") << "65536" << false << "" << 0;
    QTest::newRow("negative port") << "-1" << false << "" << 0;
    QTest::newRow("no port") << "127.0.0.1:" << false << "" << 0;
    QTest::newRow("host name") << "example.com:80" << false << "" << 0;
    QTest::newRow("letters") << "http" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void WebRemoteTest::listenAddress() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const ListenAddress a = ParseListenAddress(text);
    QCOMPARE(a.ok, ok);
    QCOMPARE(a.error.isEmpty(), ok);
    if (ok) {
        QFETCH(QString, address);
        QFETCH(int, port);
        QCOMPARE(a.address, QHostAddress(address));
        QCOMPARE(int(a.port), port);
    }
}

void WebRemoteTest::commandParsing_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("ok");
    QTest::newRow("menu item") << QByteArray(R"({"id":1,"do":"menu","array":"Color75","index":3})")
                               << true;
    QTest::newRow("signal menu") << QByteArray(R"({"id":1,"do":"menu","array":"F3DTB","index":0})")
                                 << true;
    QTest::newRow("user pattern")
        << QByteArray(R"({"id":1,"do":"user","button":"ColorWindow","scale":1,"range":1,)"
                      R"("levels":["1","2.5","300"]})")
        << true;
    QTest::newRow("send row") << QByteArray(R"({"id":1,"do":"send","row":0,"line":"A,,,,"})")
                              << true;
    QTest::newRow("next") << QByteArray(R"({"id":9,"do":"next"})") << true;
    QTest::newRow("misc menu") << QByteArray(R"({"id":1,"do":"menu","array":"GS_PLUGE","index":1})")
                               << true;
    QTest::newRow("next step") << QByteArray(R"({"id":2,"do":"next step"})") << true;
    QTest::newRow("previous step") << QByteArray(R"({"id":2,"do":"previous step"})") << true;
    // A page moves live mode one patch at a time and never starts it or a meter.
    QTest::newRow("step by a count") << QByteArray(R"({"id":2,"do":"next step","by":5})") << false;
    QTest::newRow("start live mode") << QByteArray(R"({"id":2,"do":"live"})") << false;
    QTest::newRow("step in another case") << QByteArray(R"({"id":2,"do":"Next Step"})") << false;
    // What the window's controls cannot do, or not from a page.
    QTest::newRow("file menu item")
        << QByteArray(R"({"id":1,"do":"menu","array":"Load_History","index":-1})") << false;
    QTest::newRow("quit") << QByteArray(R"({"id":1,"do":"menu","array":"FileQuit","index":0})")
                          << false;
    QTest::newRow("raw word") << QByteArray(R"({"id":1,"do":"word","word":"CB75"})") << false;
    QTest::newRow("word smuggled beside a menu item")
        << QByteArray(R"({"id":1,"do":"menu","array":"Color75","index":1,"word":"X"})") << false;
    QTest::newRow("fractional index")
        << QByteArray(R"({"id":1,"do":"menu","array":"Color75","index":1.5})") << false;
    QTest::newRow("index as text")
        << QByteArray(R"({"id":1,"do":"menu","array":"Color75","index":"1"})") << false;
    QTest::newRow("index beyond any integer")
        << QByteArray(
               R"({"id":1,"do":"menu","array":"Color75","index":-1111111111111111111105556789})")
        << false;
    QTest::newRow("huge index") << QByteArray(
                                       R"({"id":1,"do":"menu","array":"Color75","index":1e300})")
                                << false;
    QTest::newRow("level with a line end")
        << QByteArray(R"({"id":1,"do":"user","button":"Window","scale":0,"range":0,)"
                      R"("levels":["50\rCB75"]})")
        << false;
    QTest::newRow("level in exponent form")
        << QByteArray(R"({"id":1,"do":"user","button":"Window","scale":0,"range":0,)"
                      R"("levels":["1e9"]})")
        << false;
    QTest::newRow("colour button with one level")
        << QByteArray(R"({"id":1,"do":"user","button":"ColorField","scale":0,"range":0,)"
                      R"("levels":["1"]})")
        << false;
    QTest::newRow("scale out of range")
        << QByteArray(R"({"id":1,"do":"scale","index":3})") << false;
    QTest::newRow("no id") << QByteArray(R"({"do":"next"})") << false;
    QTest::newRow("not JSON") << QByteArray("next") << false;
    QTest::newRow("array") << QByteArray(R"([{"id":1,"do":"next"}])") << false;
}

void WebRemoteTest::commandParsing() {
    QFETCH(QByteArray, message);
    QFETCH(bool, ok);
    RemoteCommand c;
    QString error;
    QCOMPARE(ParseRemoteCommand(message, &c, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
}

void WebRemoteTest::originsAndHosts_data() {
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own origin") << "127.0.0.1" << QByteArray("http://127.0.0.1:2416") << true;
    QTest::newRow("localhost") << "127.0.0.1" << QByteArray("http://localhost:2416") << true;
    QTest::newRow("other port") << "127.0.0.1" << QByteArray("http://127.0.0.1:2417") << false;
    QTest::newRow("https") << "127.0.0.1" << QByteArray("https://127.0.0.1:2416") << false;
    QTest::newRow("rebinding name")
        << "127.0.0.1" << QByteArray("http://evil.example:2416") << false;
    QTest::newRow("null origin") << "127.0.0.1" << QByteArray("null") << false;
    QTest::newRow("no origin") << "127.0.0.1" << QByteArray() << false;
    QTest::newRow("suffix") << "127.0.0.1" << QByteArray("http://127.0.0.1:24160") << false;
    QTest::newRow("LAN address") << "192.168.1.20" << QByteArray("http://192.168.1.20:2416")
                                 << true;
    QTest::newRow("LAN: localhost refused")
        << "192.168.1.20" << QByteArray("http://localhost:2416") << false;
    QTest::newRow("any: a local address")
        << "0.0.0.0" << QByteArray("http://10.0.0.7:2416") << true;
    QTest::newRow("any: a foreign address")
        << "0.0.0.0" << QByteArray("http://10.0.0.8:2416") << false;
}

void WebRemoteTest::originsAndHosts() {
    QFETCH(QString, listen);
    QFETCH(QByteArray, origin);
    QFETCH(bool, allowed);
    const QStringList hosts =
        AllowedHosts(QHostAddress(listen), {QHostAddress("127.0.0.1"), QHostAddress("10.0.0.7")});
    QCOMPARE(OriginAllowed(origin, hosts, 2416), allowed);
    // The Host header is the same text without the scheme.
    if (origin.startsWith("http://"))
        QCOMPARE(HostAllowed(origin.mid(7), hosts, 2416), allowed);
}

void WebRemoteTest::tokens() {
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString t = NewRemoteToken();
        QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(t).hasMatch(), qPrintable(t));
        seen.insert(t);
    }
    QCOMPARE(seen.size(), 100);
    const QByteArray t = NewRemoteToken().toLatin1();
    QVERIFY(SameToken(t, t));
    QVERIFY(!SameToken(t.left(31), t));
    QVERIFY(!SameToken(t.toUpper() == t ? t + "0" : t.toUpper(), t));
    QVERIFY(!SameToken(QByteArray(), QByteArray()));
}

void WebRemoteTest::qrCode() {
    const QString url =
        QStringLiteral("http://192.168.100.200:65535/0123456789abcdef0123456789abcdef/");
    const QrModules code = QrCodeModules(url);
    QVERIFY(!code.isNull());
    // Versions grow by four modules; 62 bytes do not fit version 1.
    QCOMPARE((code.size - 21) % 4, 0);
    QVERIFY(code.size > 21);
    QCOMPARE(code.dark.size(), qsizetype(code.size) * code.size);
    // The three finder patterns: a dark ring, a light ring and a dark 3x3 centre.
    const int n = code.size;
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                QCOMPARE(code.isDark(corner.x() + x, corner.y() + y), ring || centre);
            }
    }
    QVERIFY(!code.isDark(-1, -1));
    QVERIFY(!code.isDark(n, n - 1));
    // More than a QR code can hold.
    QVERIFY(QrCodeModules(QString(4000, QLatin1Char('x'))).isNull());
    QVERIFY(QrCodeTerminalText(QrModules()).isEmpty());
}

void WebRemoteTest::qrCodeInATerminal_data() {
    QTest::addColumn<QString>("text");
    // Every code has an odd side: the last line of cells holds one row of modules.
    QTest::newRow("version 1") << QStringLiteral("2416");
    QTest::newRow("a page address")
        << QStringLiteral("http://192.168.100.200:2416/0123456789abcdef0123456789abcdef/");
}

void WebRemoteTest::qrCodeInATerminal() {
    QFETCH(QString, text);
    const QrModules code = QrCodeModules(text);
    QVERIFY(!code.isNull());
    const QString drawn = QrCodeTerminalText(code);
    QVERIFY(drawn.endsWith(QLatin1Char('\n')));
    // Reads the cells back as a terminal shows them: each upper half block is the module above
    // in the foreground colour and the one below in the background colour.
    static const QRegularExpression cell(QStringLiteral("(?:\x1b\\[(\\d+);(\\d+)m)?(\u2580)"));
    const QStringList lines = drawn.chopped(1).split(QLatin1Char('\n'));
    const int side = code.size + 2 * kQrQuietZone;
    QCOMPARE(lines.size(), (side + 1) / 2);
    QList<QList<bool>> rows;
    for (const QString &line : lines) {
        // Colours never run on past a line: the rest of the terminal line keeps its own.
        QVERIFY2(line.endsWith(QStringLiteral("\x1b[0m")), qPrintable(line));
        QList<bool> top, bottom;
        int foreground = -1, background = -1, consumed = 0;
        for (auto it = cell.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            QCOMPARE(m.capturedStart(), consumed); // nothing else between the cells
            consumed = m.capturedEnd();
            if (m.capturedLength(1) > 0) {
                foreground = m.captured(1).toInt();
                background = m.captured(2).toInt();
            }
            QVERIFY(foreground == 30 || foreground == 97);
            QVERIFY(background == 40 || background == 107);
            top << (foreground == 30);
            bottom << (background == 40);
        }
        QCOMPARE(line.mid(consumed), QStringLiteral("\x1b[0m"));
        rows << top << bottom;
    }
    for (int y = 0; y < rows.size(); ++y) {
        QCOMPARE(rows.at(y).size(), side);
        for (int x = 0; x < side; ++x)
            QVERIFY2(rows.at(y).at(x) == code.isDark(x - kQrQuietZone, y - kQrQuietZone),
                     qPrintable(QStringLiteral("module %1,%2").arg(x).arg(y)));
    }
}

void WebRemoteTest::linkStatus_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("commands");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QString>("otherFirmwareReply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sending");
    QTest::newRow("connected") << "ttyUSB0" << true << false << ""
                               << "Connected to ttyUSB0" << true;
    QTest::newRow("connected, no port name") << "" << true << false << ""
                                             << "Connected" << true;
    QTest::newRow("no generator") << "ttyUSB0" << false << false << ""
                                  << "No HXT-2416 answering on ttyUSB0: nothing is sent" << false;
    QTest::newRow("no port") << "" << false << false << ""
                             << "No HXT-2416 answering: nothing is sent" << false;
    QTest::newRow("other firmware: demo mode")
        << "ttyUSB0" << false << false << "HXT-2416 v4.6a 2019\r\nOK\r\n"
        << "Connected to ttyUSB0 in demo mode: commands are off (firmware v4.6a)" << false;
    QTest::newRow("other firmware, reply without a version")
        << "ttyUSB0" << false << false << "HXT-2416\r\nOK\r\n"
        << "Connected to ttyUSB0 in demo mode: commands are off (firmware unknown)" << false;
    QTest::newRow("lost port beats demo mode") << "ttyUSB0" << false << true << "HXT-2416 v4.6a\r\n"
                                               << "Port lost on ttyUSB0: nothing is sent" << false;
}

void WebRemoteTest::linkStatus() {
    QFETCH(QString, port);
    QFETCH(bool, commands);
    QFETCH(bool, lost);
    QFETCH(QString, otherFirmwareReply);
    QFETCH(QString, text);
    QFETCH(bool, sending);
    RemoteLinkFacts facts;
    facts.port = port;
    facts.commands = commands;
    facts.lost = lost;
    facts.otherFirmwareReply = otherFirmwareReply;
    const RemoteLinkStatus status = DescribeRemoteLink(facts);
    QCOMPARE(status.text, text);
    QCOMPARE(status.sending, sending);
}

void WebRemoteTest::requestHeads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("end"); // RequestHeadEnd with a limit of 64
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QByteArray>("host");
    const QByteArray ok = "GET /t/ HTTP/1.1\r\nHost: a:1\r\nX-Y:  z \r\n\r\n";
    QTest::newRow("well formed") << ok << int(ok.size()) << true << QByteArray("a:1");
    QTest::newRow("body after the head")
        << ok + "GET / HTTP/1.1" << int(ok.size()) << true << QByteArray("a:1");
    QTest::newRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\nHost: b\r\n\r\n") << 27 << true
                              << QByteArray("b");
    QTest::newRow("field name in capitals")
        << QByteArray("GET / HTTP/1.1\r\nHOST: c\r\n\r\n") << 27 << true << QByteArray("c");
    QTest::newRow("not complete yet")
        << QByteArray("GET / HTTP/1.1\r\nHost: a") << 0 << false << QByteArray();
    QTest::newRow("longer than the limit") << QByteArray(80, 'a') << -1 << false << QByteArray();
    QTest::newRow("ends past the limit")
        << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(50, 'a') + "\r\n\r\n") << -1 << false
        << QByteArray();
    QTest::newRow("lines ending in LF only")
        << QByteArray("GET / HTTP/1.1\nHost: a\r\n\r\n") << 26 << false << QByteArray();
    QTest::newRow("folded field") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n") << 31
                                  << false << QByteArray();
    QTest::newRow("space before the colon")
        << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << 28 << false << QByteArray();
    QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2\r\n\r\n") << 16 << false << QByteArray();
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 9 << false << QByteArray();
    QTest::newRow("control byte in a value")
        << QByteArray("GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n") << 28 << false << QByteArray();
    QTest::newRow("bare CR in a value")
        << QByteArray("GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n") << 29 << false << QByteArray();
}

void WebRemoteTest::requestHeads() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, end);
    QFETCH(bool, parses);
    QFETCH(QByteArray, host);
    QCOMPARE(int(RequestHeadEnd(bytes, 64)), end);
    RequestHead head;
    QCOMPARE(ParseRequestHead(bytes.left(qMax(end, 0)), &head), parses);
    if (parses) {
        QCOMPARE(head.method, QByteArray("GET"));
        QCOMPARE(head.value("host"), host);
    }
}

void WebRemoteTest::routes_data() {
    QTest::addColumn<QByteArray>("head"); // TOKEN is filled in; the port is 2416
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("keepAlive");
    const QByteArray host = "Host: 127.0.0.1:2416\r\n";
    const QByteArray ws = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
                          "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:2416\r\n";
    const QByteArray key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const int refuse = int(RemoteRoute::Kind::Refuse);
    const int page = int(RemoteRoute::Kind::Page);
    const int socket = int(RemoteRoute::Kind::WebSocket);
    QTest::newRow("page") << "GET /TOKEN/ HTTP/1.1\r\n" + host << page << true;
    QTest::newRow("page with a query") << "GET /TOKEN/?x=1 HTTP/1.1\r\n" + host << page << true;
    QTest::newRow("connection: close")
        << "GET /TOKEN/ HTTP/1.1\r\n" + host + "Connection: close\r\n"
        << page << false;
    QTest::newRow("HTTP/1.0 is not kept") << "GET /TOKEN/ HTTP/1.0\r\n" + host << page << false;
    QTest::newRow("empty body") << "GET /TOKEN/ HTTP/1.1\r\n" + host + "Content-Length: 0\r\n"
                                << page << true;
    QTest::newRow("a body") << "GET /TOKEN/ HTTP/1.1\r\n" + host + "Content-Length: 5\r\n"
                            << refuse << true;
    QTest::newRow("a chunked body")
        << "GET /TOKEN/ HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n"
        << refuse << true;
    QTest::newRow("two lengths") << "GET /TOKEN/ HTTP/1.1\r\n" + host +
                                        "Content-Length: 0\r\nContent-Length: 0\r\n"
                                 << refuse << true;
    QTest::newRow("two hosts") << "GET /TOKEN/ HTTP/1.1\r\n" + host + host << refuse << true;
    QTest::newRow("no host") << QByteArray("GET /TOKEN/ HTTP/1.1\r\n") << refuse << true;
    QTest::newRow("absolute address")
        << "GET http://127.0.0.1:2416/TOKEN/ HTTP/1.1\r\n" + host << refuse << true;
    QTest::newRow("HEAD") << "HEAD /TOKEN/ HTTP/1.1\r\n" + host << refuse << true;
    QTest::newRow("WebSocket") << "GET /TOKEN/ws HTTP/1.1\r\n" + host + ws + key << socket << true;
    QTest::newRow("WebSocket over HTTP/1.0")
        << "GET /TOKEN/ws HTTP/1.0\r\n" + host + ws + key << refuse << false;
    QTest::newRow("WebSocket without a key")
        << "GET /TOKEN/ws HTTP/1.1\r\n" + host + ws << refuse << true;
    QTest::newRow("WebSocket key of 15 bytes")
        << "GET /TOKEN/ws HTTP/1.1\r\n" + host + ws + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n"
        << refuse << true;
    QTest::newRow("WebSocket version 8")
        << "GET /TOKEN/ws HTTP/1.1\r\n" + host +
               QByteArray(ws).replace("Version: 13", "Version: 8") + key
        << refuse << true;
    QTest::newRow("WebSocket without Connection: Upgrade")
        << "GET /TOKEN/ws HTTP/1.1\r\n" + host +
               QByteArray(ws).replace("keep-alive, Upgrade", "keep-alive") + key
        << refuse << true;
    QTest::newRow("upgrade to something else")
        << "GET /TOKEN/ws HTTP/1.1\r\n" + host + QByteArray(ws).replace("websocket", "h2c") + key
        << refuse << true;
    QTest::newRow("the page's script as a WebSocket")
        << "GET /TOKEN/remote.js HTTP/1.1\r\n" + host + ws + key << refuse << true;
}

void WebRemoteTest::routes() {
    QFETCH(QByteArray, head);
    QFETCH(int, kind);
    QFETCH(bool, keepAlive);
    const QByteArray token = NewRemoteToken().toLatin1();
    RequestHead parsed;
    QVERIFY(ParseRequestHead(head.replace("TOKEN", token) + "\r\n", &parsed));
    const RemoteRoute route =
        RouteRemoteRequest(parsed, token, AllowedHosts(QHostAddress::LocalHost, {}), 2416);
    QCOMPARE(int(route.kind), kind);
    QCOMPARE(route.reason.isEmpty(), kind != int(RemoteRoute::Kind::Refuse));
    if (kind != int(RemoteRoute::Kind::Refuse))
        QCOMPARE(route.keepAlive, keepAlive);
    if (kind == int(RemoteRoute::Kind::WebSocket)) // RFC 6455's own example
        QCOMPARE(WebSocketAccept(route.key), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

void WebRemoteTest::frameHeaders_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("check");
    QTest::addColumn<QByteArray>("payload"); // when Ok, after unmasking
    const int ok = int(FrameCheck::Ok), invalid = int(FrameCheck::Invalid);
    const int incomplete = int(FrameCheck::Incomplete), large = int(FrameCheck::TooLarge);
    const QByteArray none;
    QTest::newRow("text") << clientFrame(0x81, "hello") << ok << QByteArray("hello");
    QTest::newRow("16-bit length")
        << clientFrame(0x81, QByteArray(300, 'a')) << ok << QByteArray(300, 'a');
    QTest::newRow("first fragment") << clientFrame(0x01, "he") << ok << QByteArray("he");
    QTest::newRow("ping") << clientFrame(0x89, "p") << ok << QByteArray("p");
    QTest::newRow("empty close") << clientFrame(0x88, "") << ok << QByteArray();
    QTest::newRow("unmasked") << clientFrame(0x81, "hello", false) << invalid << none;
    QTest::newRow("reserved bit 1") << clientFrame(0xc1, "hello") << invalid << none;
    QTest::newRow("reserved bit 3") << clientFrame(0x91, "hello") << invalid << none;
    QTest::newRow("reserved opcode") << clientFrame(0x83, "hello") << invalid << none;
    QTest::newRow("reserved control opcode") << clientFrame(0x8b, "") << invalid << none;
    QTest::newRow("fragmented ping") << clientFrame(0x09, "p") << invalid << none;
    QTest::newRow("long ping") << clientFrame(0x89, QByteArray(126, 'p')) << invalid << none;
    QTest::newRow("short length in 16 bits")
        << QByteArray::fromHex("81fe0005") + QByteArray(9, 'a') << invalid << none;
    QTest::newRow("64-bit length under 65536")
        << QByteArray::fromHex("81ff0000000000001000") + QByteArray(4, 'a') << invalid << none;
    QTest::newRow("64-bit length with its top bit")
        << QByteArray::fromHex("81ff8000000000010000") << invalid << none;
    QTest::newRow("over the limit, told before the mask")
        << QByteArray::fromHex("81fe2001") << large << none;
    QTest::newRow("64-bit length over the limit")
        << QByteArray::fromHex("81ff0000000100000000") << large << none;
    QTest::newRow("one byte") << QByteArray::fromHex("81") << incomplete << none;
    QTest::newRow("mask not there yet") << QByteArray::fromHex("8185aabb") << incomplete << none;
    QTest::newRow("16-bit length not there yet")
        << QByteArray::fromHex("81fe01") << incomplete << none;
}

void WebRemoteTest::frameHeaders() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, check);
    QFETCH(QByteArray, payload);
    ClientFrameHeader h;
    QCOMPARE(int(ReadClientFrameHeader(bytes, 8192, &h)), check);
    if (check == int(FrameCheck::Ok)) {
        QCOMPARE(h.opcode, bytes[0] & 0x0f);
        QCOMPARE(h.fin, (bytes[0] & 0x80) != 0);
        QCOMPARE(h.size + qsizetype(h.length), bytes.size());
        QByteArray unmasked = bytes.mid(h.size);
        UnmaskPayload(&unmasked, h.mask);
        QCOMPARE(unmasked, payload);
    }
}

void WebRemoteTest::serverFrameLengths() {
    // What the program sends, at each length form's edges, reads back whole and unmasked.
    for (const int n : {0, 125, 126, 65535, 65536}) {
        const QByteArray sent(n, 'x');
        const auto frames = serverFrames(ServerFrame(WsOp::Text, sent));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].first, WsOp::Text);
        QCOMPARE(frames[0].second, sent);
    }
}

void WebRemoteTest::refusalLog_data() {
    // Each event "SOURCE@MS"; each line expected "-" (held back), "said" or "said+N" (N held).
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("the first is said, the rest of the minute held")
        << QStringList{"a@0", "a@10", "a@59999"} << QStringList{"said", "-", "-"};
    QTest::newRow("a minute later, with the count")
        << QStringList{"a@0", "a@10", "a@20", "a@60000", "a@60001"}
        << QStringList{"said", "-", "-", "said+2", "-"};
    QTest::newRow("a quiet minute: no count")
        << QStringList{"a@0", "a@70000"} << QStringList{"said", "said"};
    QTest::newRow("each source its own minute")
        << QStringList{"a@0", "b@1", "a@2", "b@3"} << QStringList{"said", "said", "-", "-"};
    QStringList many, manyLines;
    for (int i = 0; i < RefusalLog::kMaxSources + 5; ++i) {
        many << QStringLiteral("10.0.%1.%2@0").arg(i / 200).arg(i % 200);
        // Past the number of sources kept, they share one entry.
        manyLines << (i <= RefusalLog::kMaxSources ? "said" : "-");
    }
    QTest::newRow("many sources share one entry") << many << manyLines;
    many << QStringLiteral("10.9.9.9@60000");
    manyLines << "said"; // the old entries make room after their minute
    QTest::newRow("old sources make room") << many << manyLines;
}

void WebRemoteTest::refusalLog() {
    QFETCH(QStringList, events);
    QFETCH(QStringList, lines);
    RefusalLog log;
    for (int i = 0; i < events.size(); ++i) {
        const QString source = events[i].section('@', 0, 0);
        const QString text = QStringLiteral("refused a request from %1").arg(source);
        const QString line = log.line(source, text, events[i].section('@', 1).toLongLong());
        QString got = line.isEmpty() ? "-" : "said";
        if (const int more = line.indexOf(" (and "); more >= 0)
            got += "+" + line.mid(more + 6).section(' ', 0, 0);
        QVERIFY2(line.isEmpty() || line.startsWith(text), qPrintable(line));
        QCOMPARE(got + " @" + events[i], lines[i] + " @" + events[i]);
    }
}

void WebRemoteTest::connectionLimit() {
    // The desktop's usual 1024 descriptors, a raised limit, and small ones.
    QCOMPARE(RemoteConnectionLimit(1024), 256);
    QCOMPARE(RemoteConnectionLimit(1u << 20), RemoteLimits::kMaxConnections);
    QCOMPARE(RemoteConnectionLimit(256), 64);
    QCOMPARE(RemoteConnectionLimit(32), 16);
    WebRemoteServer server;
    QVERIFY(server.limits().maxConnections <= RemoteLimits::kMaxConnections);
    QVERIFY(server.limits().maxConnections >= 16);
}

// ---- Who gets in ---------------------------------------------------------------------------

void WebRemoteTest::requestsWithoutTheTokenGet403_data() {
    QTest::addColumn<QString>("request"); // TOKEN and PORT are filled in
    QTest::addColumn<int>("status");
    QTest::newRow("page with token") << "GET /TOKEN/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
                                     << 200;
    QTest::newRow("script with token")
        << "GET /TOKEN/remote.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 200;
    QTest::newRow("localhost with token") << "GET /TOKEN/ HTTP/1.1\r\nHost: localhost:PORT\r\n\r\n"
                                          << 200;
    QTest::newRow("without the last slash: to the page")
        << "GET /TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 302;
    QTest::newRow("root") << "GET / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n" << 403;
    QTest::newRow("script without token")
        << "GET /remote.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 403;
    QTest::newRow("wrong token of the same length")
        << "GET /WRONG/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 403;
    QTest::newRow("token cut short") << "GET /SHORT/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
                                     << 403;
    QTest::newRow("token in the query")
        << "GET /?token=TOKEN HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 403;
    QTest::newRow("token upper case") << "GET /UPPER/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
                                      << 403;
    QTest::newRow("unknown file with token")
        << "GET /TOKEN/secret HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 403;
    QTest::newRow("deeper path with token")
        << "GET /TOKEN/a/remote.js HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n"
        << 403;
    QTest::newRow("foreign host name with token (rebinding)")
        << "GET /TOKEN/ HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n"
        << 403;
    QTest::newRow("POST with token")
        << "POST /TOKEN/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nContent-Length: 2\r\n\r\n{}" << 403;
    QTest::newRow("WebSocket without token")
        << "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" +
               QString::fromLatin1(upgrade("http://127.0.0.1:PORT")) + "\r\n"
        << 403;
    QTest::newRow("WebSocket upgrade of the page")
        << "GET /TOKEN/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" +
               QString::fromLatin1(upgrade("http://127.0.0.1:PORT")) + "\r\n"
        << 403;
    QTest::newRow("WebSocket from a foreign origin")
        << "GET /TOKEN/ws HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" +
               QString::fromLatin1(upgrade("http://evil.example:PORT")) + "\r\n"
        << 403;
    QTest::newRow("WebSocket without origin")
        << "GET /TOKEN/ws HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + QString::fromLatin1(upgrade("")) +
               "\r\n"
        << 403;
    QTest::newRow("WebSocket with token and origin")
        << "GET /TOKEN/ws HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" +
               QString::fromLatin1(upgrade("http://127.0.0.1:PORT")) + "\r\n"
        << 101;
}

void WebRemoteTest::requestsWithoutTheTokenGet403() {
    QFETCH(QString, request);
    QFETCH(int, status);
    RemoteRig r;
    const QString token = r.server().token();
    QString wrong = token;
    wrong[5] = wrong[5] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    request.replace("/WRONG/", "/" + wrong + "/")
        .replace("/SHORT/", "/" + token.left(31) + "/")
        .replace("/UPPER/", "/" + token.toUpper() + "/")
        .replace("TOKEN", token)
        .replace("PORT", QString::number(r.port()));
    if (status != 101 && token.toUpper() == token)
        QSKIP("the token happens to have no letters");
    const QByteArray answer = rawHttp(r.port(), request.toLatin1());
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + " "), answer.left(200));
    if (status == 403) {
        // Nothing else: no body, and no upgrade after it.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        QCOMPARE(answer.mid(end + 4), QByteArray());
        QVERIFY(answer.contains("Content-Length: 0\r\n"));
        QCOMPARE(answer.count("HTTP/1.1"), 1);
    }
    if (status == 200) {
        QVERIFY(answer.contains("Cache-Control: no-store"));
        QVERIFY(answer.contains("Content-Security-Policy: default-src 'none'"));
    }
    QCOMPARE(r.hxt.transcript, QStringList());
}

void WebRemoteTest::webSocketNeedsTokenAndOrigin_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("own origin, token") << "http://127.0.0.1:PORT" << true << true;
    QTest::newRow("localhost, token") << "http://localhost:PORT" << true << true;
    QTest::newRow("own origin, no token") << "http://127.0.0.1:PORT" << false << false;
    QTest::newRow("foreign origin, token") << "http://evil.example:PORT" << true << false;
    QTest::newRow("no origin, token") << "" << true << false;
}

void WebRemoteTest::webSocketNeedsTokenAndOrigin() {
    QFETCH(QString, origin);
    QFETCH(bool, withToken);
    QFETCH(bool, accepted);
    RemoteRig r;
    RemoteClient c(origin.replace("PORT", QString::number(r.port())));
    QUrl url = r.socketUrl();
    if (!withToken)
        url.setPath("/ws");
    QCOMPARE(c.open(url), accepted);
    QCOMPARE(r.server().clientCount(), accepted ? 1 : 0);
    if (!accepted) {
        QCOMPARE(c.messages.size(), 0);
        return;
    }
    // The first message is the whole state: the window's marks and labels.
    const QJsonObject s = c.state();
    QCOMPARE(s.value("labels").toObject().value("output").toString(),
             r.model->label(ControlModel::Label::Output));
    QCOMPARE(s.value("patterns").toArray().size(), 8);
    QVERIFY(s.value("connection").toObject().value("commands").toBool());
}

// ---- What a page does ----------------------------------------------------------------------

void WebRemoteTest::refusesWhatCannotBeDone_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    const QStringList none;
    QTest::newRow("deep colour of a 4:2:2 output")
        << QStringList{"menu Output(0)"} << R"({"id":1,"do":"menu","array":"DeepColor","index":1})"
        << "cannot be chosen now";
    QTest::newRow("channels while gray-to-colour is on")
        << QStringList{"menu Gray2Color(2)"}
        << R"({"id":1,"do":"menu","array":"Channels","index":1})"
        << "cannot be chosen now";
    QTest::newRow("item past the end")
        << none << R"({"id":1,"do":"menu","array":"PLUGE","index":99})"
        << "no such menu item";
    QTest::newRow("file menu") << none << R"({"id":1,"do":"menu","array":"Save_History","index":0})"
                               << "no such menu";
    QTest::newRow("raw word") << none << R"({"id":1,"do":"raw","word":"CB75"})"
                              << "unknown command";
    QTest::newRow("misc submenu title")
        << none << R"({"id":1,"do":"menu","array":"Misc_WSize","index":0})"
        << "no such menu";
    QTest::newRow("misc item past the end")
        << none << R"({"id":1,"do":"menu","array":"GS_PLUGE","index":2})"
        << "no such menu item";
    QTest::newRow("level that is not a number")
        << none << R"({"id":1,"do":"user","button":"Window","scale":0,"range":0,"levels":["<b>"]})"
        << "not a number";
    QTest::newRow("row that changed")
        << QStringList{"menu Color75(1)"} << R"({"id":1,"do":"send","row":0,"line":"Other,,,,"})"
        << "history has changed";
    QTest::newRow("row past the end")
        << QStringList{"menu Color75(1)"} << R"({"id":1,"do":"select","row":5,"line":""})"
        << "history has changed";
    QTest::newRow("next at the last row")
        << QStringList{"menu Color75(1)"} << R"({"id":1,"do":"next"})"
        << "no next row";
    QTest::newRow("prev without rows") << none << R"({"id":1,"do":"prev"})"
                                       << "no previous row";
    QTest::newRow("menu item while measuring")
        << QStringList{"measuring"} << R"({"id":1,"do":"menu","array":"Color75","index":1})"
        << "Measuring in the Measure window";
    QTest::newRow("range while measuring")
        << QStringList{"measuring"} << R"({"id":1,"do":"range","index":1})"
        << "Measuring in the Measure window";
    QTest::newRow("user pattern while measuring")
        << QStringList{"measuring"}
        << R"({"id":1,"do":"user","button":"Window","scale":0,"range":0,"levels":["50"]})"
        << "Measuring in the Measure window";
    QTest::newRow("history row while measuring")
        << QStringList{"menu Color75(1)", "measuring"}
        << R"({"id":1,"do":"send","row":0,"line":"ColorBars75,,,,"})"
        << "Measuring in the Measure window";
    QTest::newRow("live step without a Measure window") << none << R"({"id":1,"do":"next step"})"
                                                        << "no live mode here";
}

void WebRemoteTest::refusesWhatCannotBeDone() {
    QFETCH(QStringList, before);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    RemoteRig r;
    QVERIFY(r.run(before));
    r.hxt.clearTranscript();
    const QJsonObject state = r.adapter->state();
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    page.socket.sendTextMessage(message);
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QJsonObject &m : page.messages)
                if (m.value("type").toString() == "refused")
                    return true;
            return false;
        },
        5000));
    QString said;
    for (const QJsonObject &m : page.messages)
        if (m.value("type").toString() == "refused")
            said = m.value("reason").toString();
    QVERIFY2(said.contains(reason), qPrintable(said));
    QCOMPARE(r.hxt.transcript, QStringList());
    // Nothing changed: no mark, no label, no row.
    QCOMPARE(r.adapter->state(), state);
}

// A measurement taking the generator and letting it go are pushed to the page at once, without
// any command from it, so that the phone says why its taps are refused.
void WebRemoteTest::holdIsPushedToThePage() {
    RemoteRig r;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    QCOMPARE(page.state().value("connection").toObject().value("held").toString(), QString());
    const QString reason = QStringLiteral("Measuring in the Measure window");
    r.session->setHeld(reason);
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value("connection").toObject().value("held").toString(),
                              reason, 5000);
    r.session->setHeld(QString());
    QTRY_COMPARE_WITH_TIMEOUT(page.state().value("connection").toObject().value("held").toString(),
                              QString(), 5000);
    QCOMPARE(r.hxt.transcript, QStringList());
}

void WebRemoteTest::floodIsCoalesced() {
    RemoteRig r;
    r.hxt.replyDelayMs = 150;
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // The first runs; of the 40 that arrive during its wait only the newest is sent.
    const qint64 first = page.post(json(R"({"do":"menu","array":"Color75","index":2})"));
    QVERIFY(QTest::qWaitFor([&] { return !r.hxt.transcript.isEmpty(); }, 5000));
    qint64 last = 0;
    for (int i = 0; i < 40; ++i)
        last = page.post(json(R"({"do":"menu","array":"Color100","index":1})"));
    const QJsonObject lastMenu = json(R"({"do":"menu","array":"Special","index":3})");
    last = page.post(lastMenu);
    QVERIFY(QTest::qWaitFor([&] { return !page.answerTo(last).isEmpty(); }, 10000));
    QCOMPARE(page.answerTo(first).value("type").toString(), QStringLiteral("done"));
    QCOMPARE(page.answerTo(last).value("type").toString(), QStringLiteral("done"));
    for (qint64 id = first + 1; id < last; ++id)
        QCOMPARE(page.answerTo(id).value("type").toString(), QStringLiteral("superseded"));
    QCOMPARE(r.adapter->commandsRun(), 2);

    // Exactly the words of the first and the last command, as the window sends them.
    RemoteRig byHand;
    QVERIFY(byHand.run({"Color75(2)", "Special(3)"}));
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteTest::historyIsSentAroundTheSelection_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("shown");
    const int window = RemoteModelAdapter::kHistoryWindow;
    QTest::newRow("short list") << 5 << 2 << 0 << 5;
    QTest::newRow("middle of a long list") << 1000 << 500 << 500 - window / 2 << window;
    QTest::newRow("near the start") << 1000 << 3 << 0 << window;
    QTest::newRow("last row") << 1000 << 999 << 1000 - window << window;
    QTest::newRow("nothing selected: the end") << 1000 << -1 << 1000 - window << window;
}

void WebRemoteTest::historyIsSentAroundTheSelection() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(int, first);
    QFETCH(int, shown);
    RemoteRig r;
    HistoryTable list;
    for (int i = 0; i < rows; ++i)
        list.append(HistoryRow(QStringLiteral("GrayWindow8b"), QString::number(i % 256)));
    r.history->replace(std::move(list));
    r.history->setSelectedRow(selected);
    const QJsonObject h = r.adapter->state().value("history").toObject();
    QCOMPARE(h.value("total").toInt(), rows);
    QCOMPARE(h.value("selected").toInt(), selected);
    QCOMPARE(h.value("first").toInt(), first);
    const QJsonArray sent = h.value("rows").toArray();
    QCOMPARE(sent.size(), shown);
    QCOMPARE(sent.first().toArray().at(1).toString(), QString::number(first % 256));
    if (selected >= 0)
        QCOMPARE(sent.at(selected - first).toArray().at(1).toString(),
                 QString::number(selected % 256));
}

void WebRemoteTest::connectionIsSaidAsItIs_data() {
    QTest::addColumn<QString>("firmware"); // empty: a device that never answers
    QTest::addColumn<QString>("text");     // PORT is the port's name
    QTest::addColumn<bool>("commands");
    QTest::newRow("firmware 4.7") << "v4.72"
                                  << "Connected to PORT" << true;
    QTest::newRow("old firmware: demo mode")
        << "v4.6a"
        << "Connected to PORT in demo mode: commands are off (firmware v4.6a)" << false;
    QTest::newRow("newer firmware: demo mode")
        << "v5.0"
        << "Connected to PORT in demo mode: commands are off (firmware v5.0)" << false;
    QTest::newRow("silent device") << ""
                                   << "No HXT-2416 answering on PORT: nothing is sent" << false;
}

void WebRemoteTest::connectionIsSaidAsItIs() {
    QFETCH(QString, firmware);
    QFETCH(QString, text);
    QFETCH(bool, commands);
    RemoteRig r([&](VirtualHxt &hxt) {
        if (firmware.isEmpty())
            hxt.persona = VirtualHxt::Persona::Silent;
        else
            hxt.firmware = firmware;
    });
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const QJsonObject c = page.state().value("connection").toObject();
    QVERIFY(!r.session->portName().isEmpty());
    QCOMPARE(c.value("text").toString(), text.replace("PORT", r.session->portName()));
    QCOMPARE(c.value("commands").toBool(), commands);
    QCOMPARE(c.value("sending").toBool(), commands);
    QCOMPARE(c.value("firmware").toString(), text.contains("demo mode") ? firmware : QString());
}

void WebRemoteTest::bodyIsNeverRead_data() {
    QTest::addColumn<QByteArray>("head"); // TOKEN and PORT are filled in
    QTest::newRow("POST without the token")
        << QByteArray("POST /upload HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
                      "Content-Length: 104857600\r\n\r\n");
    QTest::newRow("the page with the token and a body")
        << QByteArray("GET /TOKEN/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n"
                      "Content-Length: 104857600\r\n\r\n");
    QTest::newRow("chunked, no token") << QByteArray(
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::newRow("a head that never ends") << QByteArray("GET /TOKEN/ HTTP/1.1\r\nX-Pad: ");
}

void WebRemoteTest::bodyIsNeverRead() {
    QFETCH(QByteArray, head);
    RemoteRig r;
    head.replace("TOKEN", r.server().token().toLatin1())
        .replace("PORT", QByteArray::number(r.port()));
    constexpr qint64 kBody = 100 << 20;
    constexpr qint64 kBound = 16 << 20; // the system's buffers on both sides, with room
    const QByteArray chunk(64 * 1024, 'x');
    QTcpSocket s;
    qint64 taken = 0; // bytes the system took from the client
    connect(&s, &QTcpSocket::bytesWritten, this, [&](qint64 n) { taken += n; });
    s.connectToHost(QHostAddress::LocalHost, r.port());
    QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000));
    s.write(head);
    qint64 queued = 0;
    QElapsedTimer time;
    time.start();
    while (s.state() == QAbstractSocket::ConnectedState && queued < kBody &&
           time.elapsed() < 30000) {
        if (s.bytesToWrite() < 4 * chunk.size()) {
            s.write(chunk);
            queued += chunk.size();
        } else {
            QTest::qWait(1);
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY2(taken < kBound, qPrintable(QStringLiteral("%1 bytes taken").arg(taken)));
    QVERIFY(QTest::qWaitFor([&] { return r.server().connectionCount() == 0; }, 5000));
    QCOMPARE(r.hxt.transcript, QStringList());
}

void WebRemoteTest::idleConnectionsCannotLockThePageOut_data() {
    QTest::addColumn<int>("firstAddress"); // 127.0.0.N
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("each");
    QTest::newRow("300 from the page's own address") << 1 << 1 << 300;
    QTest::newRow("300 from another address") << 2 << 1 << 300;
    QTest::newRow("300 from 20 addresses") << 2 << 20 << 15;
}

void WebRemoteTest::idleConnectionsCannotLockThePageOut() {
    QFETCH(int, firstAddress);
    QFETCH(int, addresses);
    QFETCH(int, each);
    RemoteRig r;
    const RemoteLimits limits = r.server().limits();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const auto settled = [&] {
        for (const auto &s : idle)
            if (s->state() != QAbstractSocket::ConnectedState &&
                s->state() != QAbstractSocket::UnconnectedState)
                return false;
        return true;
    };
    for (int a = 0; a < addresses; ++a) {
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(firstAddress + a));
        for (int i = 0; i < each; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->bind(from);
            idle.back()->connectToHost(QHostAddress::LocalHost, r.port());
            if (idle.size() % 25 == 0)
                QVERIFY(QTest::qWaitFor(settled, 20000));
        }
    }
    // Every connection the server holds is one the clients still see open.
    const auto open = [&] {
        return int(std::count_if(idle.begin(), idle.end(), [](const auto &s) {
            return s->state() == QAbstractSocket::ConnectedState;
        }));
    };
    QVERIFY(QTest::qWaitFor([&] { return settled() && open() == r.server().connectionCount(); },
                            20000));
    QVERIFY2(r.server().connectionCount() <= limits.maxConnections,
             qPrintable(QString::number(r.server().connectionCount())));
    QVERIFY(r.server().connectionCount() <= addresses * limits.maxPerPeer);

    const QByteArray page = "/" + r.server().token().toLatin1() + "/";
    QVERIFY(rawHttp(r.port(), get(page, r.port())).startsWith("HTTP/1.1 200 "));
    RemoteClient phone(r.origin());
    QVERIFY(phone.open(r.socketUrl()));
    QVERIFY(r.server().connectionCount() <= limits.maxConnections);
}

void WebRemoteTest::deadlinesCloseConnections_data() {
    QTest::addColumn<QByteArray>("first"); // TOKEN and PORT are filled in
    QTest::addColumn<int>("dribble");      // then one header line every 100 ms
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("outlivesHeadDeadline");
    const QByteArray start = "GET /TOKEN/ HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n";
    QTest::newRow("nothing sent") << QByteArray() << 0 << QByteArray() << false;
    QTest::newRow("head sent slowly, with the token") << start << 40 << QByteArray() << false;
    QTest::newRow("head over the limit")
        << start + "X-Pad: " + QByteArray(RemoteLimits::kMaxHeadBytes, 'a') + "\r\n\r\n"
        << 0 << QByteArray("HTTP/1.1 403 ") << false;
    QTest::newRow("page kept alive: the idle deadline") << start + "\r\n"
                                                        << 0 << QByteArray("HTTP/1.1 200 ") << true;
}

void WebRemoteTest::deadlinesCloseConnections() {
    QFETCH(QByteArray, first);
    QFETCH(int, dribble);
    QFETCH(QByteArray, answer);
    QFETCH(bool, outlivesHeadDeadline);
    RemoteRig r;
    RemoteLimits limits = r.server().limits();
    limits.headTimeoutMs = 400;
    limits.idleTimeoutMs = 3000;
    r.server().setLimits(limits);
    first.replace("TOKEN", r.server().token().toLatin1())
        .replace("PORT", QByteArray::number(r.port()));
    QTcpSocket s;
    QByteArray received;
    connect(&s, &QTcpSocket::readyRead, this, [&] { received += s.readAll(); });
    s.connectToHost(QHostAddress::LocalHost, r.port());
    QVERIFY(QTest::qWaitFor([&] { return s.state() == QAbstractSocket::ConnectedState; }, 5000));
    s.write(first);
    QTimer slow;
    int sent = 0;
    connect(&slow, &QTimer::timeout, this, [&] {
        if (sent++ < dribble && s.state() == QAbstractSocket::ConnectedState)
            s.write("X-Slow: 1\r\n");
    });
    slow.start(100);
    const auto closed = [&] { return s.state() == QAbstractSocket::UnconnectedState; };
    if (outlivesHeadDeadline) {
        QTest::qWait(3 * limits.headTimeoutMs);
        QVERIFY(!closed());
        QCOMPARE(r.server().connectionCount(), 1);
    }
    QVERIFY(QTest::qWaitFor(closed, 10000));
    QVERIFY2(sent < dribble || dribble == 0, "closed only once the head was done");
    QVERIFY2(answer.isEmpty() ? received.isEmpty() : received.startsWith(answer),
             received.left(100));
    QVERIFY(QTest::qWaitFor([&] { return r.server().connectionCount() == 0; }, 5000));
}

void WebRemoteTest::silentWebSocketsAreDropped() {
    RemoteRig r;
    RemoteLimits limits = r.server().limits();
    limits.pingIntervalMs = 100;
    limits.pongTimeoutMs = 1000;
    r.server().setLimits(limits);
    std::vector<std::unique_ptr<RawWebSocket>> gone;
    for (int i = 0; i < WebRemoteServer::kMaxClients; ++i) {
        gone.push_back(std::make_unique<RawWebSocket>());
        QVERIFY(gone.back()->open(r));
    }
    QCOMPARE(r.server().clientCount(), WebRemoteServer::kMaxClients);
    RemoteClient late(r.origin());
    QVERIFY(!late.open(r.socketUrl())); // every place is taken
    QVERIFY(QTest::qWaitFor([&] { return r.server().clientCount() == 0; }, 10000));
    for (const auto &g : gone) {
        QVERIFY(g->got(WsOp::Ping));
        QVERIFY(QTest::qWaitFor([&] { return g->closed(); }, 5000));
    }
    // A page answers the pings (the browser does it for the page) and stays.
    RemoteClient phone(r.origin());
    QVERIFY(phone.open(r.socketUrl()));
    QTest::qWait(8 * limits.pingIntervalMs);
    QCOMPARE(phone.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(r.server().clientCount(), 1);
    QCOMPARE(phone.run(json(R"({"do":"menu","array":"PLUGE","index":1})")).value("type").toString(),
             QStringLiteral("done"));
}

void WebRemoteTest::framesFromThePage_data() {
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("closeCode");  // 0: stays open
    QTest::addColumn<QString>("answer"); // the answer's type, or "pong PAYLOAD"
    const QByteArray command = R"({"id":7,"do":"menu","array":"Color75","index":2})";
    QTest::newRow("masked text") << clientFrame(0x81, command) << 0 << "done";
    QTest::newRow("text in three fragments")
        << clientFrame(0x01, command.left(5)) + clientFrame(0x00, command.mid(5, 10)) +
               clientFrame(0x80, command.mid(15))
        << 0 << "done";
    QTest::newRow("a ping between fragments")
        << clientFrame(0x01, command.left(5)) + clientFrame(0x89, "mid") +
               clientFrame(0x80, command.mid(5))
        << 0 << "done";
    QTest::newRow("ping") << clientFrame(0x89, "are you there") << 0 << "pong are you there";
    QTest::newRow("unmasked text") << clientFrame(0x81, command, false) << 1002 << "";
    QTest::newRow("unmasked ping") << clientFrame(0x89, "x", false) << 1002 << "";
    QTest::newRow("reserved bit (no extension agreed)") << clientFrame(0xc1, command) << 1002 << "";
    QTest::newRow("reserved opcode") << clientFrame(0x83, command) << 1002 << "";
    QTest::newRow("continuation without a start") << clientFrame(0x80, command) << 1002 << "";
    QTest::newRow("a new message inside another")
        << clientFrame(0x01, command.left(5)) + clientFrame(0x81, command) << 1002 << "";
    QTest::newRow("binary") << clientFrame(0x82, command) << 1003 << "";
    QTest::newRow("not UTF-8") << clientFrame(0x81, "{\"id\":1,\"do\":\"\xff\xfe\"}") << 1007 << "";
    QTest::newRow("over the size limit in one frame")
        << clientFrame(0x81, QByteArray(WebRemoteServer::kMaxMessageBytes + 1, ' ')) << 1009 << "";
    QTest::newRow("over the size limit in fragments")
        << clientFrame(0x01, QByteArray(5000, ' ')) + clientFrame(0x80, QByteArray(5000, ' '))
        << 1009 << "";
    QTest::newRow("close: answered with its code")
        << clientFrame(0x88, QByteArray::fromHex("03e8") + "bye") << 1000 << "";
}

void WebRemoteTest::framesFromThePage() {
    QFETCH(QByteArray, frames);
    QFETCH(int, closeCode);
    QFETCH(QString, answer);
    RemoteRig r;
    RawWebSocket page;
    QVERIFY(page.open(r));
    QVERIFY(QTest::qWaitFor([&] { return page.got(WsOp::Text); }, 5000)); // the state
    page.socket.write(frames);
    if (closeCode != 0) {
        QVERIFY(QTest::qWaitFor([&] { return page.closed(); }, 5000));
        const auto got = page.frames();
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.last().first, WsOp::Close);
        QCOMPARE(int(closeCodeOf(got.last().second)), closeCode);
        QCOMPARE(r.hxt.transcript, QStringList());
        QVERIFY(QTest::qWaitFor([&] { return r.server().connectionCount() == 0; }, 5000));
        return;
    }
    if (answer.startsWith("pong ")) {
        QVERIFY(QTest::qWaitFor([&] { return page.got(WsOp::Pong); }, 5000));
        for (const auto &f : page.frames())
            if (f.first == WsOp::Pong)
                QCOMPARE(QString::fromLatin1(f.second), answer.mid(5));
    } else {
        const auto answered = [&] {
            for (const auto &f : page.frames()) {
                const QJsonObject m = QJsonDocument::fromJson(f.second).object();
                if (f.first == WsOp::Text && m.value("id").toInt() == 7)
                    return m.value("type").toString();
            }
            return QString();
        };
        QVERIFY(QTest::qWaitFor([&] { return !answered().isEmpty(); }, 5000));
        QCOMPARE(answered(), answer);
        QVERIFY(!r.hxt.transcript.isEmpty());
    }
    QVERIFY(!page.closed());
    QCOMPARE(r.server().clientCount(), 1);
}

void WebRemoteTest::clientThatDoesNotReadIsDropped() {
    RemoteRig r;
    RemoteLimits limits = r.server().limits();
    limits.maxQueuedBytes = 256 * 1024;
    r.server().setLimits(limits);
    RemoteClient reader(r.origin());
    QVERIFY(reader.open(r.socketUrl()));
    RawWebSocket stuck;
    QVERIFY(stuck.open(r, false));
    QCOMPARE(r.server().clientCount(), 2);
    const QByteArray message(32 * 1024, 'x');
    int sent = 0;
    const int before = int(reader.messages.size());
    // 600 messages are 19 MiB: more than the system's buffers between the two can hold.
    while (sent < 600 && r.server().clientCount() == 2) {
        r.server().broadcast(message);
        ++sent;
        QTest::qWait(1);
    }
    QCOMPARE(r.server().clientCount(), 1);
    // Its socket and what waited in it are gone (the client, not reading, cannot tell yet).
    QCOMPARE(r.server().connectionCount(), 1);
    // The one that reads got everything and stays.
    QVERIFY(QTest::qWaitFor([&] { return reader.messages.size() >= before + sent; }, 10000));
    QCOMPARE(reader.socket.state(), QAbstractSocket::ConnectedState);
}

void WebRemoteTest::refusalsAreLoggedOncePerMinute() {
    RemoteRig r;
    const quint16 port = r.port();
    const QByteArray ws = "/" + r.server().token().toLatin1() + "/ws";
    CapturedMessages captured;
    for (int i = 0; i < 20; ++i)
        QVERIFY(rawHttp(port, get("/", port)).startsWith("HTTP/1.1 403 "));
    // Refused WebSocket upgrades: neither Qt nor the program says a line for each.
    for (int i = 0; i < 20; ++i)
        QVERIFY(rawHttp(port, get(ws, port, upgrade("http://evil.example")))
                    .startsWith("HTTP/1.1 403 "));
    for (int i = 0; i < 5; ++i)
        QVERIFY(rawHttp(port, get("/", port), nullptr, QHostAddress("127.0.0.2"))
                    .startsWith("HTTP/1.1 403 "));
    QCOMPARE(captured.all.size(), 2);
    QVERIFY2(captured.all[0].startsWith("hxt.webremote: refused a request from 127.0.0.1: "),
             qPrintable(captured.all[0]));
    QVERIFY2(captured.all[1].startsWith("hxt.webremote: refused a request from 127.0.0.2: "),
             qPrintable(captured.all[1]));
}

namespace {

QList<QJsonObject> liveMessages(const RemoteClient &page) {
    QList<QJsonObject> out;
    for (const QJsonObject &m : page.messages)
        if (m.value("type").toString() == QLatin1String("live"))
            out << m;
    return out;
}

LiveReading reading(int step, int count, double Y, double red) {
    LiveReading r;
    r.patch = QStringLiteral("patch %1").arg(step);
    r.step = step;
    r.steps = 3;
    r.Y = Y;
    r.xy = {0.3127, 0.329};
    r.cct = 6504;
    r.deltaE = 0.87;
    r.balance = {red, 100.0, qQNaN()};
    r.count = count;
    return r;
}

} // namespace

// Every page sees each reading as it is published, a page opened during live mode sees the
// newest one at once, and the end is said; none of it touches the generator.
void WebRemoteTest::liveModeReachesEveryPage() {
    RemoteRig r;
    LiveFeed feed;
    r.adapter->setLiveFeed(&feed);
    RemoteClient first(r.origin());
    QVERIFY(first.open(r.socketUrl()));
    QVERIFY(liveMessages(first).isEmpty());

    feed.started({"white", "gray 50 %", "black"}, 1);
    feed.stepShown(1);
    feed.publish(reading(1, 1, 25.5, 103.25));
    QTRY_VERIFY_WITH_TIMEOUT(!liveMessages(first).isEmpty() &&
                                 liveMessages(first).last().value("reading").isObject(),
                             5000);
    QJsonObject m = liveMessages(first).last();
    QCOMPARE(m.value("running").toBool(), true);
    QCOMPARE(m.value("patch").toString(), QStringLiteral("gray 50 %"));
    QCOMPARE(m.value("step").toInt(), 1);
    QCOMPARE(m.value("steps").toInt(), 3);
    QJsonObject v = m.value("reading").toObject();
    QCOMPARE(v.value("Y").toDouble(), 25.5);
    QCOMPARE(v.value("x").toDouble(), 0.3127);
    QCOMPARE(v.value("cct").toDouble(), 6504.0);
    QCOMPARE(v.value("deltaE").toDouble(), 0.87);
    QCOMPARE(v.value("count").toInt(), 1);
    QCOMPARE(v.value("balance").toObject().value("r").toDouble(), 103.25);
    // A value that could not be judged is null, not a number JSON cannot hold.
    QVERIFY(v.value("balance").toObject().value("b").isNull());

    RemoteClient late(r.origin());
    QVERIFY(late.open(r.socketUrl()));
    QTRY_VERIFY_WITH_TIMEOUT(!liveMessages(late).isEmpty(), 5000);
    QCOMPARE(liveMessages(late).first().value("reading").toObject().value("Y").toDouble(), 25.5);

    // Each reading is its own message: none is merged into another or held back.
    const int before = int(liveMessages(first).size());
    for (int i = 2; i <= 6; ++i)
        feed.publish(reading(1, i, 25.5 + i, 100));
    QTRY_COMPARE_WITH_TIMEOUT(liveMessages(first).size(), before + 5, 5000);
    const auto lastCount = [](const RemoteClient &page) {
        return liveMessages(page).last().value("reading").toObject().value("count").toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lastCount(late), 6, 5000);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(
            liveMessages(first).at(before + i).value("reading").toObject().value("count").toInt(),
            i + 2);

    feed.ended(QStringLiteral("the meter failed: no light"));
    for (RemoteClient *page : {&first, &late}) {
        QTRY_VERIFY_WITH_TIMEOUT(!liveMessages(*page).last().value("running").toBool(), 5000);
        QCOMPARE(liveMessages(*page).last().value("message").toString(),
                 QStringLiteral("the meter failed: no light"));
    }
    RemoteClient after(r.origin());
    QVERIFY(after.open(r.socketUrl()));
    QTest::qWait(100);
    QVERIFY(liveMessages(after).isEmpty());
    QCOMPARE(r.hxt.transcript, QStringList());
}

void WebRemoteTest::liveStepsAskTheFeed_data() {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QString>("refusal"); // of the last command; empty: all done
    const QStringList next{"next step"}, prev{"previous step"};
    QTest::newRow("next") << true << 0 << next << QList<int>{1} << "";
    QTest::newRow("previous") << true << 2 << prev << QList<int>{1} << "";
    // Taps faster than the readings go on from the step already asked for.
    QTest::newRow("two quick taps")
        << true << 0 << QStringList{"next step", "next step"} << QList<int>{1, 2} << "";
    QTest::newRow("past the last")
        << true << 1 << QStringList{"next step", "next step"} << QList<int>{2} << "last step";
    QTest::newRow("before the first") << true << 0 << prev << QList<int>{} << "first step";
    QTest::newRow("not running") << false << 0 << next << QList<int>{} << "not running";
}

// A step only asks the feed; it is answered at once, refused with its reason at either end of
// the series or when live mode does not run, and never puts a word on the wire by itself.
void WebRemoteTest::liveStepsAskTheFeed() {
    QFETCH(bool, running);
    QFETCH(int, shown);
    QFETCH(QStringList, commands);
    QFETCH(QList<int>, asked);
    QFETCH(QString, refusal);
    RemoteRig r;
    LiveFeed feed;
    r.adapter->setLiveFeed(&feed);
    if (running) {
        feed.started({"white", "gray 50 %", "black"}, shown);
        feed.stepShown(shown);
    }
    QList<int> requested;
    connect(&feed, &LiveFeed::stepRequested, this, [&](int step) { requested << step; });
    RemoteClient page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    QJsonObject answer;
    for (const QString &command : commands) {
        answer = page.run(QJsonObject{{"do", command}});
        QVERIFY(!answer.isEmpty());
    }
    QCOMPARE(requested, asked);
    if (refusal.isEmpty()) {
        QCOMPARE(answer.value("type").toString(), QStringLiteral("done"));
    } else {
        QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
        QVERIFY2(answer.value("reason").toString().contains(refusal),
                 qPrintable(answer.value("reason").toString()));
    }
    QCOMPARE(r.hxt.transcript, QStringList());
    QVERIFY(!feed.isRunning() || feed.step() == shown);
}

QTEST_MAIN(WebRemoteTest)
#include "tst_webremote.moc"
