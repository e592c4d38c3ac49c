// The web remote over its real HTTP and WebSocket interface, against the window on a virtual
// generator: who gets in, what a page can do, and that it does exactly what the window does.
#include "app/HistoryListView.h"
#include "app/WebRemoteWindow.h"
#include "protocol/MenuCaptions.h"
#include "remote/QrCode.h"
#include "remote/RemoteRules.h"
#include "remote/RemoteWindowAdapter.h"
#include "remote/WebRemoteServer.h"
#include "session/CommandChannel.h"
#include "session/TrafficLog.h"
#include "support/MenuSteps.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpSocket>
#include <QTreeView>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// A started window on one virtual generator with its web remote listening on 127.0.0.1.
struct RemoteRig {
    Rig rig{[](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); }};
    Window1 &w = *rig.window;
    VirtualHxt &hxt = *rig.ports->device(0).hxt;
    WebRemoteWindow *remote = nullptr;

    // `setup` readies the generator before the window looks for it.
    explicit RemoteRig(bool start = true, const std::function<void(VirtualHxt &)> &setup = {}) {
        if (setup)
            setup(hxt);
        rig.open(true);
        hxt.clearTranscript();
        remote = w.webRemote();
        if (start) {
            QString error;
            if (!remote->start(QHostAddress::LocalHost, 0, &error))
                qFatal("cannot listen: %s", qPrintable(error));
            remote->windowReady();
        }
    }
    WebRemoteServer &server() const { return *remote->server(); }
    quint16 port() const { return server().port(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl socketUrl() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/%2/ws").arg(port()).arg(server().token()));
    }
};

// A page's WebSocket: everything it receives, parsed.
struct Client {
    QWebSocket socket;
    QList<QJsonObject> messages;
    qint64 nextId = 1;
    bool failed = false;

    explicit Client(const QString &origin) : socket(origin) {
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

// Everything an action of the window changes that a user or the generator can see.
QStringList allArrays() {
    return steps::patternArrays + steps::formatArrays +
           QStringList{"Output", "DeepColor", "Channels", "Gray2Color",
                       "WSize",  "CBSize",    "GS_PLUGE"};
}

QStringList visibleState(const Window1 &w) {
    QStringList s;
    s << "marks: " + steps::checkedItems(w, allArrays()).join(' ');
    for (const QLabel *l :
         {w.Output_LBL, w.DeepColor_LBL, w.Format_LBL, w.Channels_LBL, w.Gray2Color_LBL,
          w.Group_LBL, w.Pattern_LBL, w.Border_LBL, w.Label_8b, w.Label_10b})
        s << l->objectName() + ": " + l->text();
    for (int i = 0; i < HistoryRowCount(w.User_LB); ++i)
        s << QStringLiteral("row %1: %2").arg(i).arg(HistoryLine(HistoryRowAt(w.User_LB, i)));
    s << QStringLiteral("selected: %1").arg(SelectedHistoryIndex(w.User_LB));
    for (int i = 0; QAction *a = w.menuItem("Channels", i); ++i)
        s << QStringLiteral("Channels(%1): %2 %3").arg(i).arg(a->text()).arg(a->isEnabled());
    for (int i = 0; QAction *a = w.menuItem("DeepColor", i); ++i)
        s << QStringLiteral("DeepColor(%1) enabled %2").arg(i).arg(a->isEnabled());
    for (const QLineEdit *f : {w.Red_TF, w.Green_TF, w.Blue_TF, w.Gray_TF})
        s << f->objectName() + ": " + f->text();
    for (int i = 0; i < 3; ++i)
        s << QStringLiteral("scale %1 %2").arg(i).arg(w.UserValuesRB[i]->isChecked());
    s << QStringLiteral("range full %1").arg(w.Range_RB[1]->isChecked());
    return s;
}

void click(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void typeInto(QLineEdit *field, const QString &text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void clickRow(Window1 &w, int row) {
    const QModelIndex item = w.User_LB->model()->index(row, 0);
    QVERIFY(item.isValid());
    QTest::mouseClick(w.User_LB->viewport(), Qt::LeftButton, {},
                      w.User_LB->visualRect(item).center());
}

// The same command done by hand in the window: menus triggered, buttons clicked, levels typed.
void doInWindow(Window1 &w, const QJsonObject &c) {
    const QString what = c.value("do").toString();
    if (what == "menu") {
        QAction *item = w.menuItem(c.value("array").toString(), c.value("index").toInt());
        QVERIFY(item && item->isEnabled());
        item->trigger();
    } else if (what == "scale") {
        click(w.UserValuesRB[c.value("index").toInt()]);
    } else if (what == "range") {
        click(w.Range_RB[c.value("index").toInt()]);
    } else if (what == "user") {
        click(w.UserValuesRB[c.value("scale").toInt()]);
        if (!w.Range_RB[c.value("range").toInt()]->isChecked())
            click(w.Range_RB[c.value("range").toInt()]);
        const QJsonArray levels = c.value("levels").toArray();
        const QString button = c.value("button").toString();
        if (levels.size() == 3) {
            typeInto(w.Red_TF, levels[0].toString());
            typeInto(w.Green_TF, levels[1].toString());
            typeInto(w.Blue_TF, levels[2].toString());
        } else {
            typeInto(w.Gray_TF, levels[0].toString());
        }
        QPushButton *b =
            w.findChild<QPushButton *>(button + (button.startsWith("Default") ? "_PB" : "_BB"));
        QVERIFY(b);
        click(b);
    } else if (what == "select") {
        clickRow(w, c.value("row").toInt());
    } else if (what == "send") {
        clickRow(w, c.value("row").toInt());
        click(w.Send_PB);
    } else if (what == "prev") {
        click(w.SendPrev_PB);
    } else if (what == "next") {
        click(w.SendNext_PB);
    } else {
        QFAIL(qPrintable("no window action for " + what));
    }
}

QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Sends a raw HTTP request and returns everything the server answers until it closes the
// connection or goes quiet.
QByteArray rawHttp(quint16 port, const QByteArray &request, QTcpSocket *keep = nullptr,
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

QByteArray get(const QByteArray &path, quint16 port, const QByteArray &extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
           extra + "\r\n";
}

QByteArray upgrade(const QByteArray &origin) {
    return "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
           "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n");
}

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
    void actionsMatchTheWindow_data();
    void actionsMatchTheWindow();
    void refusesWhatTheWindowCannotDo_data();
    void refusesWhatTheWindowCannotDo();
    void refusedHistoryRowShowsNoMessageBox();
    void pushesStateAfterWindowActions();
    void floodIsCoalesced();
    void neverStartsInsideTheWindowsWait();
    void stoppingClosesEveryConnection_data();
    void stoppingClosesEveryConnection();
    void newTokenOnEveryStart();
    void everyAddressIsSaidAndChecked();
    void fileMenuOpensTheWindowAndStartRuns();
    void historyIsSentAroundTheSelection_data();
    void historyIsSentAroundTheSelection();
    void scaleCaptionsAreTheWindows_data();
    void scaleCaptionsAreTheWindows();
    void connectionIsSaidAsItIs_data();
    void connectionIsSaidAsItIs();
    void miscChoicesSendTheMenusWords_data();
    void miscChoicesSendTheMenusWords();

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
    void commandWaitingTooLongExpires_data();
    void commandWaitingTooLongExpires();
    void remoteWordsAreLoggedAsRemote_data();
    void remoteWordsAreLoggedAsRemote();
};

// ---- Rules ---------------------------------------------------------------------------------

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
    const QImage image = QrCodeImage(url, 3);
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), image.height());
    // Square modules with a four-module quiet zone; versions grow by four modules.
    const int modules = image.width() / 3 - 8;
    QCOMPARE(image.width() % 3, 0);
    QCOMPARE((modules - 21) % 4, 0);
    QVERIFY(modules > 21); // 62 bytes do not fit version 1
    const auto dark = [&](int mx, int my) {
        return image.pixelIndex((mx + 4) * 3 + 1, (my + 4) * 3 + 1) == 1;
    };
    // The three finder patterns: a dark ring, a light ring and a dark 3x3 centre.
    for (const QPoint corner : {QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7)}) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool centre = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                QCOMPARE(dark(corner.x() + x, corner.y() + y), ring || centre);
            }
    }
    QVERIFY(!dark(-1, -1)); // quiet zone
    // More than a QR code can hold.
    QVERIFY(QrCodeImage(QString(4000, QLatin1Char('x'))).isNull());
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
    Client c(origin.replace("PORT", QString::number(r.port())));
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
    QCOMPARE(s.value("labels").toObject().value("output").toString(), r.w.Output_LBL->text());
    QCOMPARE(s.value("patterns").toArray().size(), 8);
    QVERIFY(s.value("connection").toObject().value("commands").toBool());
}

// ---- What a page does ----------------------------------------------------------------------

void WebRemoteTest::actionsMatchTheWindow_data() {
    QTest::addColumn<QStringList>("before"); // steps done in both windows first
    QTest::addColumn<QString>("command");    // then this, from the page and by hand
    const QStringList none;
    const QStringList three = {"menu Color75(1)", "menu Special(0)", "menu PLUGE(1)"};
    QTest::newRow("pattern") << none << R"({"do":"menu","array":"Color100","index":2})";
    QTest::newRow("pattern with a range word")
        << none << R"({"do":"menu","array":"Grayscale10","index":5})";
    QTest::newRow("gray field") << none << R"({"do":"menu","array":"Grayfield","index":3})";
    QTest::newRow("output 4:2:2 (depth word first)")
        << none << R"({"do":"menu","array":"Output","index":0})";
    QTest::newRow("RGB output relabels channels")
        << none << R"({"do":"menu","array":"Output","index":3})";
    QTest::newRow("deep colour") << none << R"({"do":"menu","array":"DeepColor","index":2})";
    QTest::newRow("format") << none << R"({"do":"menu","array":"F50","index":4})";
    QTest::newRow("3D format") << none << R"({"do":"menu","array":"F3DSSH","index":1})";
    QTest::newRow("channels") << none << R"({"do":"menu","array":"Channels","index":4})";
    QTest::newRow("gray to colour") << none << R"({"do":"menu","array":"Gray2Color","index":5})";
    QTest::newRow("the checked item again")
        << none << R"({"do":"menu","array":"Color75","index":0})";
    QTest::newRow("range full") << none << R"({"do":"range","index":1})";
    QTest::newRow("range standard again") << none << R"({"do":"range","index":0})";
    QTest::newRow("scale 10-bit") << none << R"({"do":"scale","index":2})";
    QTest::newRow("colour window, 8-bit, full range")
        << none
        << R"({"do":"user","button":"ColorWindow","scale":1,"range":1,"levels":["128","64","300"]})";
    QTest::newRow("colour field, percent")
        << none
        << R"({"do":"user","button":"ColorField","scale":0,"range":0,"levels":["50.5","0","100"]})";
    QTest::newRow("gray window, 10-bit")
        << none << R"({"do":"user","button":"Window","scale":2,"range":0,"levels":["940"]})";
    QTest::newRow("gray field clamped")
        << none << R"({"do":"user","button":"Field","scale":1,"range":0,"levels":["999"]})";
    QTest::newRow("checkerboard")
        << none << R"({"do":"user","button":"Checkerbd","scale":0,"range":1,"levels":["75"]})";
    QTest::newRow("inverse checkerboard")
        << none << R"({"do":"user","button":"InvCheckerbd","scale":0,"range":0,"levels":["20"]})";
    QTest::newRow("select a row") << three << R"({"do":"select","row":0,"line":"@0"})";
    QTest::newRow("send a row") << three << R"({"do":"send","row":1,"line":"@1"})";
    QTest::newRow("send prev") << three << R"({"do":"prev"})";
    QTest::newRow("send next after selecting") << QStringList(three) << R"({"do":"next"})";
    QTest::newRow("send a user row")
        << QStringList{"menu Color75(1)", "user"} << R"({"do":"send","row":1,"line":"@1"})";
}

void WebRemoteTest::actionsMatchTheWindow() {
    QFETCH(QStringList, before);
    QFETCH(QString, command);
    RemoteRig byHand, byPage;
    const auto prepare = [&](Window1 &w) {
        for (const QString &step : before) {
            if (step == "user")
                doInWindow(
                    w,
                    json(R"({"do":"user","button":"Field","scale":1,"range":0,"levels":["77"]})"));
            else
                QVERIFY(steps::run(w, step));
        }
        if (QTest::currentDataTag() == QLatin1String("send next after selecting"))
            clickRow(w, 0);
    };
    prepare(byHand.w);
    prepare(byPage.w);
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    byHand.hxt.clearTranscript();
    byPage.hxt.clearTranscript();

    QJsonObject c = QJsonDocument::fromJson(command.toUtf8()).object();
    if (c.value("line").toString().startsWith('@')) {
        const int row = c.value("line").toString().mid(1).toInt();
        c.insert("line", HistoryLine(HistoryRowAt(byPage.w.User_LB, row)));
    }
    doInWindow(byHand.w, c);
    Client page(byPage.origin());
    QVERIFY(page.open(byPage.socketUrl()));
    const QJsonObject answer = page.run(c);
    QCOMPARE(answer.value("type").toString(), QStringLiteral("done"));

    QCOMPARE(byPage.hxt.transcript, byHand.hxt.transcript);
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    // The answer names the words that went out with their replies.
    QStringList answered;
    for (const QJsonValue &e : answer.value("exchanges").toArray())
        answered << e.toObject().value("word").toString();
    QCOMPARE(answered, byPage.hxt.transcript);
    // The page's marks follow at once.
    const QJsonObject s = page.state();
    QCOMPARE(s.value("labels").toObject().value("pattern").toString(),
             byPage.w.Pattern_LBL->text());
    QCOMPARE(s.value("history").toObject().value("selected").toInt(),
             SelectedHistoryIndex(byPage.w.User_LB));
}

void WebRemoteTest::refusesWhatTheWindowCannotDo_data() {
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
}

void WebRemoteTest::refusesWhatTheWindowCannotDo() {
    QFETCH(QStringList, before);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    RemoteRig r;
    QVERIFY(steps::runAll(r.w, before));
    r.hxt.clearTranscript();
    const QStringList state = visibleState(r.w);
    Client page(r.origin());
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
    QCOMPARE(visibleState(r.w), state);
    QCOMPARE(r.rig.dialogs->messages, QStringList());
}

void WebRemoteTest::refusedHistoryRowShowsNoMessageBox() {
    // The window would ask someone at the desktop to close a message box; a phone user
    // learns it on the page, and nothing goes out.
    RemoteRig r;
    const HistoryRow unsafe(QStringLiteral("GrayWindow%"), QStringLiteral("50\rRangeFull"));
    AppendHistoryRow(r.w.User_LB, HistoryRow(QStringLiteral("ColorBars75")));
    AppendHistoryRow(r.w.User_LB, unsafe);
    SelectHistoryRow(r.w.User_LB, 0);
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const QJsonObject answer = page.run(json(R"({"do":"next"})"));
    QCOMPARE(answer.value("type").toString(), QStringLiteral("refused"));
    QVERIFY2(answer.value("reason").toString().startsWith("History row 2 (GrayWindow%"),
             qPrintable(answer.value("reason").toString()));
    QCOMPARE(r.hxt.transcript, QStringList());
    QCOMPARE(r.rig.dialogs->messages, QStringList());
    QCOMPARE(SelectedHistoryIndex(r.w.User_LB), 1); // moved, as the window's button moves it
}

void WebRemoteTest::pushesStateAfterWindowActions() {
    RemoteRig r;
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const auto pushed = [&](const std::function<bool(const QJsonObject &)> &test) {
        return QTest::qWaitFor([&] { return test(page.state()); }, 5000);
    };
    const auto item = [](const QJsonObject &s, const char *section, int array, int index) {
        return s.value(section)
            .toArray()
            .at(array)
            .toObject()
            .value("items")
            .toArray()
            .at(index)
            .toObject();
    };

    r.w.menuItem("Color100", 1)->trigger();
    QVERIFY(pushed([&](const QJsonObject &s) {
        return item(s, "patterns", 1, 1).value("checked").toBool() &&
               !item(s, "patterns", 0, 0).value("checked").toBool() &&
               s.value("labels").toObject().value("pattern").toString() ==
                   r.w.menuItem("Color100", 1)->text() &&
               s.value("history").toObject().value("total").toInt() == 1 &&
               s.value("reply").toObject().value("word").toString() ==
                   r.hxt.transcript.value(r.hxt.transcript.size() - 1);
    }));

    // An RGB output renames the channel items; 4:2:2 switches deep colour off.
    r.w.menuItem("Output", 3)->trigger();
    QVERIFY(pushed([&](const QJsonObject &s) {
        return item(s, "signal", 2, 0).value("text").toString() ==
                   r.w.menuItem("Channels", 0)->text() &&
               r.w.menuItem("Channels", 0)->text() == RgbChannelCaptions().at(0);
    }));
    r.w.menuItem("Output", 0)->trigger();
    QVERIFY(pushed(
        [&](const QJsonObject &s) { return !item(s, "signal", 1, 1).value("enabled").toBool(); }));

    // Typing levels and choosing the scale are seen on the page too.
    typeInto(r.w.Gray_TF, "42");
    click(r.w.UserValuesRB[2]);
    QVERIFY(pushed([&](const QJsonObject &s) {
        const QJsonObject u = s.value("user").toObject();
        return u.value("levels").toObject().value("gray").toString() == "42" &&
               u.value("scale").toInt() == 2;
    }));

    // A selection made in the window's list.
    r.w.menuItem("Special", 0)->trigger();
    clickRow(r.w, 0);
    QVERIFY(pushed([&](const QJsonObject &s) {
        return s.value("history").toObject().value("selected").toInt() == 0 &&
               s.value("history").toObject().value("total").toInt() == 2;
    }));
}

void WebRemoteTest::floodIsCoalesced() {
    RemoteRig r;
    r.hxt.replyDelayMs = 150;
    Client page(r.origin());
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
    QCOMPARE(r.remote->adapter()->commandsRun(), 2);

    // Exactly the words of the first and the last command, as the window sends them.
    RemoteRig byHand;
    byHand.w.menuItem("Color75", 2)->trigger();
    byHand.w.menuItem("Special", 3)->trigger();
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteTest::neverStartsInsideTheWindowsWait() {
    RemoteRig r;
    r.hxt.replyDelayMs = 100;
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // The page's command arrives while the window's own handler waits for its replies.
    const qint64 id = page.post(json(R"({"do":"menu","array":"Color100","index":4})"));
    r.w.menuItem("Output", 0)->trigger(); // two words, each waiting
    const QStringList windowWords = r.hxt.transcript;
    QVERIFY(QTest::qWaitFor([&] { return !page.answerTo(id).isEmpty(); }, 10000));
    RemoteRig byHand;
    byHand.w.menuItem("Output", 0)->trigger();
    QCOMPARE(windowWords, byHand.hxt.transcript);
    byHand.w.menuItem("Color100", 4)->trigger();
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteTest::stoppingClosesEveryConnection_data() {
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("stop button") << false;
    QTest::newRow("main window closes") << true;
}

void WebRemoteTest::stoppingClosesEveryConnection() {
    QFETCH(bool, closeWindow);
    RemoteRig r;
    const quint16 port = r.port();
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // A browser keeps its page connection open after loading.
    QTcpSocket keptAlive;
    const QByteArray answer =
        rawHttp(port, get("/" + r.server().token().toLatin1() + "/remote.css", port), &keptAlive);
    QVERIFY(answer.startsWith("HTTP/1.1 200"));
    QCOMPARE(keptAlive.state(), QAbstractSocket::ConnectedState);

    if (closeWindow)
        r.w.close();
    else
        click(r.remote->Start_PB); // "Stop"
    QVERIFY(!r.server().isRunning());
    QVERIFY(QTest::qWaitFor(
        [&] { return page.socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return keptAlive.state() == QAbstractSocket::UnconnectedState; },
                            5000));
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(
        QTest::qWaitFor([&] { return again.state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCOMPARE(r.remote->State_LBL->text(),
             QStringLiteral("Stopped: no page can reach the generator."));
}

void WebRemoteTest::newTokenOnEveryStart() {
    RemoteRig r(false);
    QVERIFY(r.remote->start(QHostAddress::LocalHost, 0));
    const QString first = r.server().token();
    const quint16 firstPort = r.port();
    QVERIFY(r.remote->Url_LBL->text().contains(first));
    QVERIFY(!r.remote->QrCode_LBL->pixmap().isNull());
    r.remote->stop();
    QVERIFY(r.remote->start(QHostAddress::LocalHost, firstPort));
    QVERIFY(r.server().token() != first);
    QVERIFY(
        rawHttp(r.port(), get("/" + first.toLatin1() + "/", r.port())).startsWith("HTTP/1.1 403"));
    QVERIFY(rawHttp(r.port(), get("/" + r.server().token().toLatin1() + "/", r.port()))
                .startsWith("HTTP/1.1 200"));
    QVERIFY(r.remote->State_LBL->text().contains("only this computer"));
    // A port that is taken is said, and the remote stays stopped.
    RemoteRig other(false);
    QString error;
    QVERIFY(!other.remote->start(QHostAddress::LocalHost, r.port(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(other.remote->State_LBL->text().startsWith("Cannot listen on 127.0.0.1:"));
}

void WebRemoteTest::everyAddressIsSaidAndChecked() {
    RemoteRig r(false);
    QVERIFY(r.remote->start(QHostAddress::AnyIPv4, 0));
    r.remote->windowReady();
    QVERIFY2(r.remote->State_LBL->text().contains("any device of the local network"),
             qPrintable(r.remote->State_LBL->text()));
    QCOMPARE(r.remote->Address_Popup->currentText(),
             QStringLiteral("All addresses of this computer"));
    const QByteArray page = "/" + r.server().token().toLatin1() + "/";
    QVERIFY(rawHttp(r.port(), get(page, r.port())).startsWith("HTTP/1.1 200"));
    QVERIFY(rawHttp(r.port(), "GET " + page + " HTTP/1.1\r\nHost: evil.example:" +
                                  QByteArray::number(r.port()) + "\r\n\r\n")
                .startsWith("HTTP/1.1 403"));
    // The address shown and put in the QR code is one a phone can open: not loopback when
    // the computer has another address.
    QString shown = r.server().pageUrl();
    QVERIFY(shown.endsWith(r.server().token() + "/"));
    QCOMPARE(r.remote->Url_LBL->text(), shown);
    bool hasOther = false;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        hasOther = hasOther || (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol);
    if (hasOther)
        QVERIFY2(!shown.startsWith("http://127."), qPrintable(shown));
    Client c(shown.section('/', 0, 2));
    QVERIFY(c.open(QUrl(shown.replace("http://", "ws://") + "ws")));
    QCOMPARE(r.server().clientCount(), 1);
}

void WebRemoteTest::fileMenuOpensTheWindowAndStartRuns() {
    RemoteRig r(false);
    r.w.WebRemote()->trigger();
    QVERIFY(r.w.RemoteWindow && r.w.RemoteWindow->isVisible());
    QVERIFY(!r.server().isRunning());
    QCOMPARE(r.remote->Address_Popup->currentText(),
             QStringLiteral("This computer only (127.0.0.1)"));
    QCOMPARE(r.remote->Port_TF->value(), int(WebRemoteWindow::kDefaultPort));
    r.remote->Port_TF->setValue(0); // any free port: other tests may run beside this one
    click(r.remote->Start_PB);
    QVERIFY(r.server().isRunning());
    QCOMPARE(r.remote->Start_PB->text(), QStringLiteral("Stop"));
    QVERIFY(!r.remote->Address_Popup->isEnabled());
    // Started from the window, commands run at once.
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    QCOMPARE(page.run(json(R"({"do":"menu","array":"PLUGE","index":1})")).value("type").toString(),
             QStringLiteral("done"));
    QVERIFY(!r.hxt.transcript.isEmpty());
    QVERIFY(r.remote->Last_LBL->text().startsWith("PLUGE(1)"));
    QCOMPARE(r.remote->Clients_LBL->text(), QStringLiteral("1"));
}

// A history of 200 000 rows must not go to the page whole on every change: only the rows around
// the selection, with their place in the list.
void WebRemoteTest::historyIsSentAroundTheSelection_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("shown");
    const int window = RemoteWindowAdapter::kHistoryWindow;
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
    QList<HistoryRow> list;
    for (int i = 0; i < rows; ++i)
        list << HistoryRow(QStringLiteral("GrayWindow8b"), QString::number(i % 256));
    AppendHistoryRows(r.w.User_LB, list);
    SelectHistoryRow(r.w.User_LB, selected);
    const QJsonObject h = r.remote->adapter()->state().value("history").toObject();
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

// The window's scale buttons have no text of their own: the note beside each is its caption (and
// its accessible name). The page shows the same captions, in either range.
void WebRemoteTest::scaleCaptionsAreTheWindows_data() {
    QTest::addColumn<int>("range");
    QTest::newRow("standard range") << 0;
    QTest::newRow("full range") << 1;
}

void WebRemoteTest::scaleCaptionsAreTheWindows() {
    QFETCH(int, range);
    RemoteRig r;
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    if (range == 1)
        click(r.w.Range_RB[1]);
    const QLabel *notes[3] = {r.w.Label16, r.w.Label_8b, r.w.Label_10b};
    const auto captions = [&] {
        QStringList out;
        for (const QJsonValue &v : page.state().value("user").toObject().value("scales").toArray())
            out << v.toString();
        return out;
    };
    const auto windowCaptions = [&] {
        return QStringList{notes[0]->text(), notes[1]->text(), notes[2]->text()};
    };
    QVERIFY2(QTest::qWaitFor([&] { return captions() == windowCaptions(); }, 5000),
             qPrintable(captions().join(" | ") + " vs " + windowCaptions().join(" | ")));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!captions().at(i).trimmed().isEmpty());
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(r.w.UserValuesRB[i]);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), captions().at(i));
    }
    // The short names for the section's summary: one per scale, none empty.
    const QJsonObject u = page.state().value("user").toObject();
    QStringList names;
    for (const QJsonValue &v : u.value("scaleNames").toArray())
        names << v.toString();
    QCOMPARE(names, (QStringList{"Percent", "8-bit", "10-bit"}));
    QCOMPARE(u.value("range").toInt(), range);
}

// What the page's status line says once the start-up has found (or not found) the generator.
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
    RemoteRig r(true, [&](VirtualHxt &hxt) {
        if (firmware.isEmpty())
            hxt.persona = VirtualHxt::Persona::Silent;
        else
            hxt.firmware = firmware;
    });
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const QJsonObject c = page.state().value("connection").toObject();
    QVERIFY(!r.w.channel()->portName().isEmpty());
    QCOMPARE(c.value("text").toString(), text.replace("PORT", r.w.channel()->portName()));
    QCOMPARE(c.value("commands").toBool(), commands);
    QCOMPARE(c.value("sending").toBool(), commands);
    QCOMPARE(c.value("firmware").toString(), text.contains("demo mode") ? firmware : QString());
}

// Each Misc item from the page runs the window's own menu item: the same word, the same mark.
void WebRemoteTest::miscChoicesSendTheMenusWords_data() {
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("word");
    const QStringList sizes = {"5", "7.5", "10", "10.8", "12.5", "15", "17.5", "20"};
    for (int i = 0; i < sizes.size(); ++i)
        QTest::addRow("Window Size %s%%", qPrintable(sizes[i]))
            << "WSize" << i << "Window Size" << sizes[i] + "%"
            << "WSize" + sizes[i];
    for (int i = 0; i < 8; ++i) {
        const QString n = QString::number(i + 2);
        QTest::addRow("Checkerboard Size %sx%s", qPrintable(n), qPrintable(n))
            << "CBSize" << i << "Checkerboard Size" << n + "x" + n << "CBSize" + n;
    }
    QTest::newRow("Gray Scale PLUGE On") << "GS_PLUGE" << 0 << "Gray Scale PLUGE"
                                         << "On"
                                         << "GSPLUGEOn";
    QTest::newRow("Gray Scale PLUGE Off") << "GS_PLUGE" << 1 << "Gray Scale PLUGE"
                                          << "Off"
                                          << "GSPLUGEOff";
}

void WebRemoteTest::miscChoicesSendTheMenusWords() {
    QFETCH(QString, array);
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(QString, word);
    RemoteRig byHand, byPage;
    QAction *item = byHand.w.menuItem(array, index);
    QVERIFY(item);
    QCOMPARE(item->text(), caption);
    item->trigger();
    QCOMPARE(byHand.hxt.transcript, QStringList{word});

    Client page(byPage.origin());
    QVERIFY(page.open(byPage.socketUrl()));
    const auto offered = [&] {
        for (const QJsonValue &g : page.state().value("misc").toArray())
            if (g.toObject().value("array").toString() == array)
                return g.toObject();
        return QJsonObject();
    };
    QCOMPARE(offered().value("title").toString(), title);
    const QJsonObject shown = offered().value("items").toArray().at(index).toObject();
    QCOMPARE(shown.value("text").toString(), caption);
    QVERIFY(shown.value("enabled").toBool());
    QCOMPARE(page.run(QJsonObject{{"do", "menu"}, {"array", array}, {"index", index}})
                 .value("type")
                 .toString(),
             QStringLiteral("done"));
    QCOMPARE(byPage.hxt.transcript, byHand.hxt.transcript);
    QCOMPARE(visibleState(byPage.w), visibleState(byHand.w));
    // The page marks the new choice, and only it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QJsonArray items = offered().value("items").toArray();
            for (int i = 0; i < items.size(); ++i)
                if (items.at(i).toObject().value("checked").toBool() != (i == index))
                    return false;
            return !items.isEmpty();
        },
        5000));
}

// ---- What a connection may cost -------------------------------------------------------------

// A body is refused on its head: the sender gets no further than the system's buffers take.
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

// Hundreds of connections that say nothing, from the page's own address or others, take no
// place a page needs.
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
    Client phone(r.origin());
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

// Eight pages that went away without closing hold every place; pings free them.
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
    Client late(r.origin());
    QVERIFY(!late.open(r.socketUrl())); // every place is taken
    QVERIFY(QTest::qWaitFor([&] { return r.server().clientCount() == 0; }, 10000));
    for (const auto &g : gone) {
        QVERIFY(g->got(WsOp::Ping));
        QVERIFY(QTest::qWaitFor([&] { return g->closed(); }, 5000));
    }
    // A page answers the pings (the browser does it for the page) and stays.
    Client phone(r.origin());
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

// A client that sends but never reads must not make the program's memory grow.
void WebRemoteTest::clientThatDoesNotReadIsDropped() {
    RemoteRig r;
    RemoteLimits limits = r.server().limits();
    limits.maxQueuedBytes = 256 * 1024;
    r.server().setLimits(limits);
    Client reader(r.origin());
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

// ---- Commands that waited ------------------------------------------------------------------

void WebRemoteTest::commandWaitingTooLongExpires_data() {
    QTest::addColumn<int>("expireAfterMs");
    QTest::addColumn<QString>("type");
    QTest::newRow("box closed in time: sent") << 30000 << "done";
    QTest::newRow("box closed too late: not sent") << 100 << "expired";
}

void WebRemoteTest::commandWaitingTooLongExpires() {
    QFETCH(int, expireAfterMs);
    QFETCH(QString, type);
    RemoteRig r;
    r.remote->adapter()->setExpireAfterMs(expireAfterMs);
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    // A modal box at the desktop, as an error message or a file dialog would be.
    QDialog box(&r.w);
    box.setModal(true);
    box.show();
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &box; }, 5000));
    const QJsonObject command = json(R"({"do":"menu","array":"Color100","index":3})");
    const qint64 id = page.post(command);
    QTest::qWait(400);
    QCOMPARE(r.hxt.transcript, QStringList()); // it waits behind the box
    box.close();
    QVERIFY(QTest::qWaitFor([&] { return !page.answerTo(id).isEmpty(); }, 10000));
    const QJsonObject answer = page.answerTo(id);
    QCOMPARE(answer.value("type").toString(), type);
    if (type == "expired") {
        QCOMPARE(r.hxt.transcript, QStringList());
        QVERIFY(answer.value("reason").toString().startsWith("not sent: "));
        QCOMPARE(r.remote->Last_LBL->text(), QStringLiteral("Color100(3): expired"));
        // The next command runs at once.
        QCOMPARE(page.run(command).value("type").toString(), QStringLiteral("done"));
    }
    RemoteRig byHand;
    byHand.w.menuItem("Color100", 3)->trigger();
    QCOMPARE(r.hxt.transcript, byHand.hxt.transcript);
}

void WebRemoteTest::remoteWordsAreLoggedAsRemote_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("byHand"); // the origin of the same action in the window
    QTest::newRow("menu item") << R"({"do":"menu","array":"Output","index":0})"
                               << "menu";
    QTest::newRow("user pattern")
        << R"({"do":"user","button":"Window","scale":1,"range":1,"levels":["90"]})"
        << "user-pattern button";
    QTest::newRow("history row") << R"({"do":"send","row":0,"line":"@0"})"
                                 << "replay";
}

void WebRemoteTest::remoteWordsAreLoggedAsRemote() {
    QFETCH(QString, command);
    QFETCH(QString, byHand);
    RemoteRig r;
    QVERIFY(steps::run(r.w, "menu Color75(1)"));
    QJsonObject c = QJsonDocument::fromJson(command.toUtf8()).object();
    if (c.value("line").toString() == "@0")
        c.insert("line", HistoryLine(HistoryRowAt(r.w.User_LB, 0)));
    TrafficLogModel *log = r.w.trafficLog();
    const auto originsFrom = [log](int first) {
        QStringList origins;
        for (int i = first; i < log->rowCount(); ++i)
            origins << log->index(i, TrafficLogModel::OriginColumn).data().toString();
        origins.removeDuplicates();
        return origins;
    };
    Client page(r.origin());
    QVERIFY(page.open(r.socketUrl()));
    const int before = log->rowCount();
    QCOMPARE(page.run(c).value("type").toString(), QStringLiteral("done"));
    QVERIFY(log->rowCount() > before);
    QCOMPARE(originsFrom(before), QStringList{"remote"});
    // The window's own control afterwards keeps its own origin.
    const int then = log->rowCount();
    doInWindow(r.w, c);
    QVERIFY(log->rowCount() > then);
    QCOMPARE(originsFrom(then), QStringList{byHand});
}

QTEST_MAIN(WebRemoteTest)
#include "tst_webremote.moc"
