// The web remote over its real HTTP and WebSocket interface, against the window on a virtual
// generator: who gets in, what a page can do, and that it does exactly what the window does.
#include "app/WebRemoteWindow.h"
#include "history/HistoryRow.h"
#include "protocol/MenuCaptions.h"
#include "remote/QrCode.h"
#include "remote/RemoteRules.h"
#include "remote/RemoteWindowAdapter.h"
#include "remote/WebRemoteServer.h"
#include "session/CommandChannel.h"
#include "support/MenuSteps.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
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
QByteArray rawHttp(quint16 port, const QByteArray &request, QTcpSocket *keep = nullptr) {
    QTcpSocket own;
    QTcpSocket &s = keep ? *keep : own;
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

QTEST_MAIN(WebRemoteTest)
#include "tst_webremote.moc"
