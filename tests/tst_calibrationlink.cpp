// The calibration link end to end: a QTcpServer on loopback plays the calibration program, a
// scripted word link in front of the virtual generator plays the command channel, or the window's
// own channel carries the words over the in-process port or a pseudo-terminal.
#include "app/CalibrationLinkWindow.h"
#include "app/HistoryListView.h"
#include "app/MenuBar1.h"
#include "app/WebRemoteWindow.h"
#include "calibration/ArgyllClient.h"
#include "calibration/ResolveClient.h"
#include "platform/QtSerialPortBackend.h"
#include "remote/RemoteModelAdapter.h"
#include "remote/WebRemoteServer.h"
#include "session/TrafficLog.h"
#include "session/WordLink.h"
#include "sim/PtyGenerator.h"
#include "sim/VirtualHxt.h"
#include "support/MenuSteps.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// Answers every word from the virtual generator, optionally after a wait in a nested event loop
// (as the real channel waits), and can be held busy as if another handler's word were out.
class ScriptedLink : public WordLink {
public:
    VirtualHxt hxt;
    int delayMs = 0;
    bool portLost = false;
    bool heldBusy = false;
    QStringList words; // words handed to the generator
    QList<ExchangeOrigin> origins;
    int attempts = 0; // every call, sent or not

    ExchangeRecord exchange(const QString &word) override {
        ++attempts;
        ExchangeRecord record;
        record.time = QDateTime::currentDateTime();
        record.word = word;
        record.origin = origin();
        ++depth_;
        if (portLost) {
            record.outcome = ExchangeOutcome::NotSentPortLost;
        } else {
            words << word;
            origins << origin();
            if (delayMs > 0) {
                QEventLoop loop;
                QTimer::singleShot(delayMs, &loop, &QEventLoop::quit);
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
            record.reply = hxt.receive(word.toLatin1() + '\r');
            record.outcome = record.reply.endsWith("OK\r\n") ? ExchangeOutcome::Ok
                             : record.reply.startsWith("ER") ? ExchangeOutcome::Error
                                                             : ExchangeOutcome::TimedOut;
        }
        --depth_;
        emit exchanged(record);
        if (depth_ == 0 && !heldBusy)
            emit idle();
        return record;
    }
    bool isBusy() const override { return depth_ > 0 || heldBusy; }
    QString held() const override { return heldFor; }
    // A measurement takes the generator (a reason) or gives it back (empty).
    void hold(const QString &reason) {
        heldFor = reason;
        emit heldChanged(reason);
    }
    QString heldFor;
    void release() {
        heldBusy = false;
        emit idle();
    }
    // The words the calibration link sent, in order.
    QStringList linkWords() const {
        QStringList out;
        for (int i = 0; i < words.size(); ++i)
            if (origins[i] == ExchangeOrigin::CalibrationLink)
                out << words[i];
        return out;
    }

private:
    int depth_ = 0;
};

QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}

// A patch in the form with `bits`.
QByteArray patchXml(int r, int g, int b, int bits, double cx, double cy) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><calibration>"
                          "<color red=\"%1\" green=\"%2\" blue=\"%3\" bits=\"%4\"/>"
                          "<background red=\"0\" green=\"0\" blue=\"0\" bits=\"%4\"/>"
                          "<geometry x=\"0\" y=\"0\" cx=\"%5\" cy=\"%6\"/></calibration>")
        .arg(r)
        .arg(g)
        .arg(b)
        .arg(bits)
        .arg(cx)
        .arg(cy)
        .toUtf8();
}

// A patch in the shapes form (8-bit levels).
QByteArray shapesXml(int r, int g, int b, double cx, double cy) {
    return QStringLiteral("<calibration><shapes><rectangle>"
                          "<color red=\"%1\" green=\"%2\" blue=\"%3\"/>"
                          "<geometry x=\"0.1\" y=\"0.1\" cx=\"%4\" cy=\"%5\"/>"
                          "</rectangle></shapes></calibration>")
        .arg(r)
        .arg(g)
        .arg(b)
        .arg(cx)
        .arg(cy)
        .toUtf8();
}

QStringList fieldWords(int r, int g, int b) {
    return {"UColorR10", QString::number(r), "UColorG10",  QString::number(g),
            "UColorB10", QString::number(b), "UColorField"};
}
QStringList windowWords(const QString &size, int r, int g, int b) {
    QStringList words;
    if (!size.isEmpty())
        words << size;
    words << "UColorR10" << QString::number(r) << "UColorG10" << QString::number(g) << "UColorB10"
          << QString::number(b) << "UColorWin";
    return words;
}

// The calibration program's side: a server on loopback and the one connection it accepted.
struct CalibrationServer {
    QTcpServer server;
    QPointer<QTcpSocket> peer;

    explicit CalibrationServer(quint16 port = 0) { server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return server.serverPort(); }
    bool accept() {
        if (!server.hasPendingConnections() && !server.waitForNewConnection(3000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }
    void send(const QByteArray &bytes) {
        peer->write(bytes);
        peer->flush();
    }
};

// ArgyllCMS's web display as the link sees it: an HTTP server on loopback that holds each poll
// until the test answers it, and notes what the poll reported and how many words the generator
// had received by then.
class WebDisplay : public QObject {
public:
    struct Poll {
        QString colour; // what the poll reported as shown
        QString random; // the number after it
        int wordsBefore = 0;
    };
    QTcpServer server;
    QList<Poll> polls;
    ScriptedLink *link = nullptr;
    bool closeOnRequest = false; // the program drops the connection instead of answering

    explicit WebDisplay(ScriptedLink *l, quint16 port = 0) : link(l) {
        server.listen(QHostAddress::LocalHost, port);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    int held() const { return int(held_.size()); }

    // Answers the oldest poll still held: a 200 with `body`, or another status.
    void answer(const QByteArray &body, int status = 200) {
        QVERIFY2(!held_.isEmpty(), "no poll to answer");
        QPointer<QTcpSocket> socket = held_.takeFirst();
        if (!socket)
            return;
        const QByteArray reason = status == 200 ? "OK" : "Not Found";
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                      "\r\nContent-Type: text/plain\r\nCache-Control: no-cache\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->flush();
    }

private:
    void read(QTcpSocket *socket) {
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        int end;
        while ((end = int(buffer.indexOf("\r\n\r\n"))) >= 0) {
            const QByteArray head = buffer.left(end);
            buffer.remove(0, end + 4);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray target = line.value(1);
            const QString query = QUrl::fromPercentEncoding(target.mid(target.indexOf('?') + 1));
            Poll poll;
            poll.colour = query.left(query.lastIndexOf(QLatin1Char(' ')));
            poll.random = query.mid(query.lastIndexOf(QLatin1Char(' ')) + 1);
            poll.wordsBefore = link ? int(link->words.size()) : 0;
            if (target.startsWith("/ajax/messages?"))
                polls << poll;
            if (closeOnRequest) {
                socket->abort();
                return;
            }
            held_ << socket;
        }
    }
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> held_;
};

// Something at the calibration program's address that does not keep to its rules. Each poll is
// answered by `mode`: a colour (the first poll of a run only; later ones are held, as ArgyllCMS
// holds them), a body without end, a redirection, or a body that trickles. Counts the polls and
// the body bytes each connection managed to hand over to the link, and stops by itself at kCap.
class HostileDisplay : public QObject {
public:
    enum Mode { Colour, EndlessChunked, Announced100MB, UntilClosed, Drip, Redirect };
    static constexpr qint64 kCap = 64 << 20;
    static constexpr qint64 kChunk = 16 << 10;

    QTcpServer server;
    Mode mode;
    QByteArray location; // where Redirect points
    int polls = 0;
    int open = 0;
    qint64 mostWritten = 0; // the most body bytes one connection had taken by the link's socket

    explicit HostileDisplay(Mode m) : mode(m) {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++open;
                conns_.insert(socket, std::make_shared<Conn>());
                // A small send buffer: what the link's side holds unread is most of the total.
                socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 << 10);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this,
                        [this, socket](qint64 n) { written(socket, n); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    --open;
                    conns_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    ~HostileDisplay() override {
        // The server's sockets go after this object's members: they must not call back.
        for (QTcpSocket *socket : server.findChildren<QTcpSocket *>())
            socket->disconnect(this);
    }
    quint16 port() const { return server.serverPort(); }

private:
    struct Conn {
        QByteArray in;
        bool chunked = false;
        qint64 taken = 0;   // bytes the socket took (head included)
        qint64 toSend = -1; // streaming: body bytes still to send; -1 none
    };
    // Shared, so that a connection that closes during a write leaves nothing dangling here.
    using ConnPtr = std::shared_ptr<Conn>;

    void read(QTcpSocket *socket) {
        const ConnPtr c = conns_.value(socket);
        if (!c)
            return;
        c->in += socket->readAll();
        int end;
        while ((end = int(c->in.indexOf("\r\n\r\n"))) >= 0) {
            const QByteArray head = c->in.left(end);
            c->in.remove(0, end + 4);
            ++polls;
            answer(socket, *c, head);
        }
    }

    void answer(QTcpSocket *socket, Conn &c, const QByteArray &head) {
        switch (mode) {
        case Colour:
            // Only the first poll of a run reports nothing; the rest wait for a change.
            if (head.startsWith("GET /ajax/messages?%20"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n#FFFFFF");
            return;
        case Redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\n\r\n");
            return;
        case EndlessChunked:
            socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            c.chunked = true;
            c.toSend = kCap;
            break;
        case Announced100MB:
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n");
            c.toSend = 100 << 20;
            break;
        case UntilClosed:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            c.toSend = kCap;
            break;
        case Drip: {
            // 200 bytes, one every 100 ms: whole only after 20 s.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");
            auto *drip = new QTimer(socket);
            int left = 200;
            connect(drip, &QTimer::timeout, socket, [socket, drip, left]() mutable {
                socket->write(" ");
                if (--left == 0)
                    drip->stop();
            });
            drip->start(100);
            return;
        }
        }
        feed(socket, c);
    }

    void feed(QTcpSocket *socket, Conn &c) {
        // Keeps a little queued, so that what the socket took is what the link let in.
        QPointer<QTcpSocket> alive(socket);
        while (alive && socket->state() == QAbstractSocket::ConnectedState && c.toSend > 0 &&
               socket->bytesToWrite() < kChunk) {
            const qint64 n = qMin(kChunk, c.toSend);
            const QByteArray data(int(n), 'x');
            c.toSend -= n;
            socket->write(c.chunked ? QByteArray::number(n, 16) + "\r\n" + data + "\r\n" : data);
        }
    }

    void written(QTcpSocket *socket, qint64 n) {
        const ConnPtr c = conns_.value(socket);
        if (!c)
            return;
        c->taken += n;
        mostWritten = qMax(mostWritten, c->taken);
        feed(socket, *c);
    }

    QHash<QTcpSocket *, ConnPtr> conns_;
};

// A client connected to a fresh server, over a fresh scripted link.
struct LinkedClient {
    ScriptedLink link;
    CalibrationServer server;
    ResolveClient client{&link};
    QSignalSpy patches{&client, &ResolveClient::patchSent};
    QSignalSpy refused{&client, &ResolveClient::frameRefused};

    bool start() {
        client.connectTo(QStringLiteral("127.0.0.1"), server.port());
        if (!server.accept())
            return false;
        return QTest::qWaitFor([&] { return client.state() == ResolveClient::State::Connected; },
                               3000);
    }
    ResolvePatchReport report(int i) const {
        return patches.at(i).at(0).value<ResolvePatchReport>();
    }
};

} // namespace

class TstCalibrationLink : public QObject {
    Q_OBJECT
private slots:
    void patchWords_data();
    void patchWords();
    void windowSizeSentOnlyOnChange_data();
    void windowSizeSentOnlyOnChange();
    void splitAndJoinedFrames_data();
    void splitAndJoinedFrames();
    void framesDuringAPatchSupersede();
    void neverInsideAnotherHandlersWords();
    void measurementHoldsPatches();
    void floodParsesOnlyTheNewest_data();
    void floodParsesOnlyTheNewest();
    void badFrames_data();
    void badFrames();
    void portLostStopsSending();
    void reconnectsAfterServerRestart();
    void disconnectReleasesTheConnection();
    void windowShowsStateAndLastPatch();
    void fileMenuOpensOneWindow();
    void closingTheMainWindowEndsTheLink();
    void throughTheWindowsChannel_data();
    void throughTheWindowsChannel();
    void argyllShowsThenReports_data();
    void argyllShowsThenReports();
    void argyllRefusesAndKeepsAsking_data();
    void argyllRefusesAndKeepsAsking();
    void argyllAsksAgainForAFailedPatch();
    void argyllRetriesWhileTheProgramIsAway();
    void argyllBoundsWhatItReads_data();
    void argyllBoundsWhatItReads();
    void argyllLevelsFollowTheRange_data();
    void argyllLevelsFollowTheRange();
    void linkPatchSetsTheMainWindowsLabels_data();
    void linkPatchSetsTheMainWindowsLabels();
    void argyllNoticesTheProgramHasGone();
    void programClosingIsSaidSo();
    void notesOncePerChange();
    void windowChoosesTheProtocol();
    void longTextsPushRowsDown_data();
    void longTextsPushRowsDown();
    void saveScreenshot();
};

void TstCalibrationLink::patchWords_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("10-bit field") << patchXml(940, 64, 512, 10, 1, 1) << fieldWords(940, 64, 512);
    QTest::newRow("8-bit field") << patchXml(255, 128, 16, 8, 1, 1) << fieldWords(1020, 512, 64);
    QTest::newRow("12-bit field") << patchXml(4095, 2048, 0, 12, 1, 1) << fieldWords(1023, 512, 0);
    QTest::newRow("10-bit window of 10%")
        << patchXml(700, 600, 500, 10, 0.2, 0.5) << windowWords("WSize10", 700, 600, 500);
    QTest::newRow("shapes window of 1%")
        << shapesXml(235, 16, 128, 0.1, 0.1) << windowWords("WSize5", 940, 64, 512);
    QTest::newRow("shapes field") << shapesXml(255, 255, 255, 1, 1) << fieldWords(1020, 1020, 1020);
}

void TstCalibrationLink::patchWords() {
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, words);
    LinkedClient c;
    QVERIFY(c.start());
    c.server.send(framed(xml));
    QTRY_COMPARE(c.patches.size(), 1);
    QCOMPARE(c.link.linkWords(), words);
    QCOMPARE(c.link.hxt.transcript, words); // the generator saw exactly these, once
    const ResolvePatchReport r = c.report(0);
    QCOMPARE(r.words, words);
    QVERIFY(r.complete);
    QCOMPARE(r.superseded, 0);
    QCOMPARE(c.client.patchCount(), 1);
    QCOMPARE(c.refused.size(), 0);
}

void TstCalibrationLink::windowSizeSentOnlyOnChange_data() {
    QTest::addColumn<QStringList>("before");  // words the window sent first
    QTest::addColumn<QList<double>>("sides"); // one square patch per side; 1 is a field
    QTest::addColumn<QStringList>("sizes");   // the size words the link sent, in order
    QTest::newRow("same size twice")
        << QStringList{} << QList<double>{0.1, 0.1} << QStringList{"WSize5"};
    QTest::newRow("size changes") << QStringList{} << QList<double>{0.1, 0.4473, 0.1}
                                  << QStringList{"WSize5", "WSize20", "WSize5"};
    QTest::newRow("a field keeps the window size")
        << QStringList{} << QList<double>{0.1, 1.0, 0.1} << QStringList{"WSize5"};
    QTest::newRow("the menu chose the size already")
        << QStringList{"WSize20"} << QList<double>{0.4473} << QStringList{};
    QTest::newRow("the menu changed it in between")
        << QStringList{} << QList<double>{0.1, -1, 0.1} << QStringList{"WSize5", "WSize5"};
}

void TstCalibrationLink::windowSizeSentOnlyOnChange() {
    QFETCH(QStringList, before);
    QFETCH(QList<double>, sides);
    QFETCH(QStringList, sizes);
    LinkedClient c;
    QVERIFY(c.start());
    for (const QString &word : before)
        c.link.exchange(word);
    int expectedPatches = 0;
    for (double side : sides) {
        if (side < 0) { // the user picks another window size from the menu
            c.link.exchange(QStringLiteral("WSize15"));
            continue;
        }
        c.server.send(framed(patchXml(500, 500, 500, 10, side, side)));
        ++expectedPatches;
        QTRY_COMPARE(c.patches.size(), expectedPatches);
    }
    QStringList sent;
    for (const QString &w : c.link.linkWords())
        if (w.startsWith(QLatin1String("WSize")))
            sent << w;
    QCOMPARE(sent, sizes);
}

void TstCalibrationLink::splitAndJoinedFrames_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("settle"); // patches out once each segment has been taken in
    QTest::addColumn<QList<int>>("reds");   // red level of each patch sent, in order
    QTest::addColumn<int>("superseded");

    const QByteArray a = framed(patchXml(100, 0, 0, 10, 1, 1));
    const QByteArray b = framed(patchXml(200, 0, 0, 10, 1, 1));
    const QByteArray cc = framed(patchXml(300, 0, 0, 10, 1, 1));
    QList<QByteArray> bytes;
    QList<int> none;
    for (char ch : a) {
        bytes << QByteArray(1, ch);
        none << 0;
    }
    none.last() = 1;
    QTest::newRow("one frame, a byte per segment") << bytes << none << QList<int>{100} << 0;
    QTest::newRow("length prefix split")
        << QList<QByteArray>{a.left(2), a.mid(2)} << QList<int>{0, 1} << QList<int>{100} << 0;
    QTest::newRow("three frames in one segment")
        << QList<QByteArray>{a + b + cc} << QList<int>{1} << QList<int>{300} << 2;
    QTest::newRow("a frame and a half, then the rest")
        << QList<QByteArray>{a + b.left(30), b.mid(30)} << QList<int>{1, 2} << QList<int>{100, 200}
        << 0;
}

void TstCalibrationLink::splitAndJoinedFrames() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, settle);
    QFETCH(QList<int>, reds);
    QFETCH(int, superseded);
    LinkedClient c;
    QVERIFY(c.start());
    for (int i = 0; i < chunks.size(); ++i) {
        c.server.send(chunks[i]);
        QTest::qWait(1);
        QTRY_COMPARE(c.patches.size(), settle[i]);
    }
    pumpEvents(100);
    QCOMPARE(c.patches.size(), reds.size());
    QStringList expected;
    int total = 0;
    for (int i = 0; i < reds.size(); ++i) {
        expected += fieldWords(reds[i], 0, 0);
        total += c.report(i).superseded;
    }
    QCOMPARE(c.link.linkWords(), expected);
    QCOMPARE(total, superseded);
    QCOMPARE(c.refused.size(), 0);
}

void TstCalibrationLink::framesDuringAPatchSupersede() {
    LinkedClient c;
    c.link.delayMs = 30; // each word takes a while, as on the wire
    QVERIFY(c.start());
    // Three more arrive while the first patch is going out, as its first word is answered.
    bool sentMore = false;
    c.link.hxt.onWord = [&](const QString &) {
        if (sentMore)
            return;
        sentMore = true;
        for (int red : {200, 300, 400})
            c.server.send(framed(patchXml(red, 0, 0, 10, 1, 1)));
    };
    c.server.send(framed(patchXml(100, 0, 0, 10, 1, 1)));
    QTRY_COMPARE(c.patches.size(), 2);
    pumpEvents(300);
    QCOMPARE(c.patches.size(), 2);
    QCOMPARE(c.link.linkWords(), fieldWords(100, 0, 0) + fieldWords(400, 0, 0));
    QCOMPARE(c.report(0).superseded, 0);
    QCOMPARE(c.report(1).superseded, 2);
    // From the frame's arrival to the last reply: at least the seven words' waits.
    QVERIFY(c.report(1).elapsedMs >= 7 * 30);
}

void TstCalibrationLink::neverInsideAnotherHandlersWords() {
    LinkedClient c;
    c.link.delayMs = 20;
    QVERIFY(c.start());
    // Held busy: frames wait; only the newest goes out once the link is free.
    c.link.heldBusy = true;
    c.server.send(framed(patchXml(100, 0, 0, 10, 1, 1)) + framed(patchXml(200, 0, 0, 10, 1, 1)));
    pumpEvents(150);
    QVERIFY(c.link.words.isEmpty());
    c.link.release();
    QTRY_COMPARE(c.patches.size(), 1);
    QCOMPARE(c.link.linkWords(), fieldWords(200, 0, 0));
    QCOMPARE(c.report(0).superseded, 1);

    // A frame arriving during a window handler's first word waits until its last word is out.
    c.link.words.clear();
    c.link.origins.clear();
    c.server.send(framed(patchXml(300, 0, 0, 10, 1, 1)));
    const QStringList handler = {"UvalColorR", "50", "UvalColorG", "60",
                                 "UvalColorB", "70", "UColorWin"};
    {
        OriginScope scope(&c.link, ExchangeOrigin::UserPattern);
        for (const QString &w : handler)
            c.link.exchange(w);
    }
    QTRY_COMPARE(c.patches.size(), 2);
    QCOMPARE(c.link.words, handler + fieldWords(300, 0, 0));
}

// While a measurement has the generator, a calibration program's patch would be measured as the
// measurement's own: it waits, said once, and the newest goes out when the measurement ends.
void TstCalibrationLink::measurementHoldsPatches() {
    LinkedClient c;
    QVERIFY(c.start());
    QSignalSpy messages(&c.client, &ResolveClient::message);
    const QString reason = QStringLiteral("Measuring in the Measure window.");
    c.link.hold(reason);
    c.server.send(framed(patchXml(100, 0, 0, 10, 1, 1)));
    pumpEvents(100);
    c.server.send(framed(patchXml(200, 0, 0, 10, 1, 1)));
    pumpEvents(150);
    QVERIFY(c.link.words.isEmpty());
    QVERIFY(c.patches.isEmpty());
    QStringList said;
    for (const QList<QVariant> &m : messages)
        said << m.at(0).toString();
    QCOMPARE(said.filter(QStringLiteral("the patch waits")),
             QStringList{QStringLiteral("the patch waits: ") + reason});

    c.link.hold(QString());
    QTRY_COMPARE(c.patches.size(), 1);
    QCOMPARE(c.link.linkWords(), fieldWords(200, 0, 0));
    QCOMPARE(c.report(0).superseded, 1);
    said.clear();
    for (const QList<QVariant> &m : messages)
        said << m.at(0).toString();
    QCOMPARE(said.filter(QStringLiteral("patches are sent again")).size(), 1);
}

void TstCalibrationLink::floodParsesOnlyTheNewest_data() {
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<int>("count");
    QTest::newRow("thousands of broken frames") << framed("<calibration><color red=") << 3000;
    // Twenty frames of the largest size, each nesting as deep as its bytes allow: parsed one
    // after another in a cost growing with the square of the depth they froze the window.
    QByteArray nested = "<calibration>";
    while (nested.size() + 3 <= 64 * 1024)
        nested += "<a>";
    QTest::newRow("twenty deeply nested frames") << framed(nested) << 20;
}

void TstCalibrationLink::floodParsesOnlyTheNewest() {
    // Frames in one burst, every one but the last malformed: a frame that a newer complete frame
    // supersedes is never parsed, so few are refused and the last one is shown at once.
    QFETCH(QByteArray, bad);
    QFETCH(int, count);
    LinkedClient c;
    QVERIFY(c.start());
    c.server.send(bad.repeated(count) + framed(patchXml(40, 50, 60, 10, 1, 1)));
    QTRY_COMPARE(c.patches.size(), 1);
    pumpEvents(100);
    QCOMPARE(c.patches.size(), 1);
    QCOMPARE(c.link.words, fieldWords(40, 50, 60));
    // Each bad frame was either superseded unread or, as the newest of a read, refused.
    QCOMPARE(c.report(0).superseded + int(c.refused.size()), count);
    if (count >= 100)
        QVERIFY2(c.refused.size() < count / 10, qPrintable(QString::number(c.refused.size())));
}

void TstCalibrationLink::badFrames_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("closes");

    QTest::newRow("broken XML") << framed("<calibration><color red=\"1\"") << "broken XML" << false;
    QTest::newRow("missing attribute")
        << framed("<calibration><color red=\"1\" green=\"2\"/><geometry x=\"0\" y=\"0\" "
                  "cx=\"1\" cy=\"1\"/></calibration>")
        << "has no blue" << false;
    QTest::newRow("non-numeric level")
        << framed(patchXml(1, 2, 3, 10, 1, 1).replace("red=\"1\"", "red=\"0x10\""))
        << "not a number" << false;
    QTest::newRow("negative level") << framed(patchXml(-5, 2, 3, 10, 1, 1)) << "negative" << false;
    QTest::newRow("bits 0") << framed(patchXml(1, 2, 3, 0, 1, 1)) << "bits=\"0\"" << false;
    QTest::newRow("bits 17") << framed(patchXml(1, 2, 3, 17, 1, 1)) << "bits=\"17\"" << false;
    QTest::newRow("length 0") << QByteArray(4, '\0') << "length 0" << true;
    QByteArray huge(4, '\0');
    qToBigEndian<quint32>(64 * 1024 + 1, huge.data());
    QTest::newRow("over 64 KiB") << huge + QByteArray(100, 'x') << "65537 bytes" << true;
}

void TstCalibrationLink::badFrames() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(bool, closes);
    LinkedClient c;
    QVERIFY(c.start());
    c.server.send(bytes);
    QTRY_COMPARE(c.refused.size(), 1);
    const QString said = c.refused.at(0).at(0).toString();
    QVERIFY2(said.contains(reason), qPrintable(said));
    pumpEvents(100);
    QVERIFY(c.link.words.isEmpty());
    QCOMPARE(c.patches.size(), 0);
    if (closes) {
        QCOMPARE(c.client.state(), ResolveClient::State::Failed);
        QVERIFY(c.client.stateText().contains(reason));
        QTRY_COMPARE(c.server.peer->state(), QAbstractSocket::UnconnectedState);
        // No retry against a program that broke the framing.
        pumpEvents(2500);
        QVERIFY(!c.server.server.hasPendingConnections());
        QCOMPARE(c.client.state(), ResolveClient::State::Failed);
    } else {
        // The connection stays up and the next good frame is shown.
        QCOMPARE(c.client.state(), ResolveClient::State::Connected);
        c.server.send(framed(patchXml(10, 20, 30, 10, 1, 1)));
        QTRY_COMPARE(c.patches.size(), 1);
        QCOMPARE(c.link.words, fieldWords(10, 20, 30));
    }
}

void TstCalibrationLink::portLostStopsSending() {
    LinkedClient c;
    QVERIFY(c.start());
    c.link.portLost = true;
    QSignalSpy messages(&c.client, &ResolveClient::message);
    c.server.send(framed(patchXml(100, 0, 0, 10, 1, 1)));
    QTRY_COMPARE(c.patches.size(), 1);
    QVERIFY(!c.report(0).complete);
    QCOMPARE(c.report(0).words, QStringList{"UColorR10"});
    QVERIFY(c.client.generatorLost());
    QCOMPARE(c.client.patchCount(), 0);
    QVERIFY(!messages.isEmpty());
    c.server.send(framed(patchXml(200, 0, 0, 10, 1, 1)) + framed(patchXml(300, 0, 0, 10, 1, 1)) +
                  framed(patchXml(400, 0, 0, 10, 1, 1)));
    pumpEvents(300);
    QCOMPARE(c.link.attempts, 1); // no spinning against a lost port
    QCOMPARE(c.patches.size(), 1);

    // A word from the window gets through again: the newest patch goes out.
    c.link.portLost = false;
    c.link.exchange(QStringLiteral("CB75"));
    QTRY_COMPARE(c.patches.size(), 2);
    QVERIFY(c.report(1).complete);
    QCOMPARE(c.report(1).superseded, 2);
    QCOMPARE(c.link.linkWords(), fieldWords(400, 0, 0));
    QVERIFY(!c.client.generatorLost());
}

void TstCalibrationLink::reconnectsAfterServerRestart() {
    ScriptedLink link;
    quint16 port = 0;
    {
        // Find a free port, then leave it unserved: the first attempts are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ResolveClient client(&link);
    QSignalSpy states(&client, &ResolveClient::stateChanged);
    client.connectTo(QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE(client.state(), ResolveClient::State::Retrying);
    QVERIFY2(client.stateText().startsWith(QLatin1String("retrying in 2 s")),
             qPrintable(client.stateText()));
    QTRY_VERIFY(client.stateText().startsWith(QLatin1String("retrying in 1 s")));

    auto server = std::make_unique<CalibrationServer>(port);
    QVERIFY(server->server.isListening());
    QTRY_VERIFY_WITH_TIMEOUT(server->server.hasPendingConnections(), 5000);
    QVERIFY(server->accept());
    QTRY_COMPARE(client.state(), ResolveClient::State::Connected);

    // The server goes away and comes back on the same port.
    server.reset();
    QTRY_COMPARE(client.state(), ResolveClient::State::Retrying);
    server = std::make_unique<CalibrationServer>(port);
    QVERIFY(server->server.isListening());
    QTRY_VERIFY_WITH_TIMEOUT(server->server.hasPendingConnections(), 5000);
    QVERIFY(server->accept());
    QTRY_COMPARE(client.state(), ResolveClient::State::Connected);
    QSignalSpy patches(&client, &ResolveClient::patchSent);
    server->send(framed(patchXml(1, 2, 3, 10, 1, 1)));
    QTRY_COMPARE(patches.size(), 1);
    QCOMPARE(link.linkWords(), fieldWords(1, 2, 3));
}

void TstCalibrationLink::disconnectReleasesTheConnection() {
    LinkedClient c;
    QVERIFY(c.start());
    c.client.disconnectFrom();
    QCOMPARE(c.client.state(), ResolveClient::State::Disconnected);
    QTRY_COMPARE(c.server.peer->state(), QAbstractSocket::UnconnectedState);
    // No retry once the user has ended the link.
    pumpEvents(2500);
    QVERIFY(!c.server.server.hasPendingConnections());
    QCOMPARE(c.client.state(), ResolveClient::State::Disconnected);
}

void TstCalibrationLink::windowShowsStateAndLastPatch() {
    ScriptedLink link;
    CalibrationServer server;
    CalibrationLinkWindow window(&link);
    QCOMPARE(window.Connect_PB->text(), QStringLiteral("Connect"));
    QCOMPARE(window.Port_TF->value(), 20002);
    window.Port_TF->setValue(server.port());
    window.Connect_PB->click();
    QVERIFY(server.accept());
    QTRY_COMPARE(window.State_LBL->text(),
                 QStringLiteral("connected to 127.0.0.1:%1").arg(server.port()));
    QCOMPARE(window.Connect_PB->text(), QStringLiteral("Disconnect"));
    QVERIFY(!window.Host_TF->isEnabled());

    server.send(framed(shapesXml(255, 128, 0, 0.1, 0.1)));
    QTRY_COMPARE(window.Count_LBL->text(), QStringLiteral("1"));
    QVERIFY2(window.Patch_LBL->text().contains(QLatin1String("255,128,0 (8-bit)")),
             qPrintable(window.Patch_LBL->text()));
    QVERIFY(window.Patch_LBL->text().contains(QLatin1String("1020,512,0 window")));
    // The swatch names the codes as the preview does: 1020 is 255, not 254.
    QCOMPARE(window.Swatch->palette().color(QPalette::Window), QColor(255, 128, 0));

    server.send(framed("<calibration>"));
    QTRY_VERIFY(window.Message_LBL->text().contains(QLatin1String("refused: broken XML")));

    window.Connect_PB->click();
    QCOMPARE(window.State_LBL->text(), QStringLiteral("not connected"));
    QCOMPARE(window.Connect_PB->text(), QStringLiteral("Connect"));
}

void TstCalibrationLink::fileMenuOpensOneWindow() {
    OpenGenerator g;
    ScriptedLink link;
    g.w.setWordLink(&link);
    QVERIFY(!g.w.calibrationWindow());
    g.w.CalibrationLink()->trigger();
    QVERIFY(g.w.calibrationWindow());
    CalibrationLinkWindow *first = g.w.calibrationWindow();
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(first->Connect_PB->isEnabled());
    // The main window's range buttons tell the link the generator's range, for its notes.
    QVERIFY(first->client()->hdmiRangeKnown());
    QVERIFY(first->argyllClient()->hdmiRangeKnown());
    g.w.CalibrationLink()->trigger();
    QCOMPARE(g.w.calibrationWindow(), first);
    QCOMPARE(g.w.findChildren<CalibrationLinkWindow *>().size(), 1);
    first->close();
    g.w.setWordLink(nullptr);
}

void TstCalibrationLink::closingTheMainWindowEndsTheLink() {
    OpenGenerator g;
    ScriptedLink link;
    g.w.setWordLink(&link);
    CalibrationServer server;
    g.w.CalibrationLink()->trigger();
    CalibrationLinkWindow *window = g.w.calibrationWindow();
    window->Port_TF->setValue(server.port());
    window->Connect_PB->click();
    QVERIFY(server.accept());
    QTRY_COMPARE(window->client()->state(), ResolveClient::State::Connected);
    g.w.close();
    QCOMPARE(window->client()->state(), ResolveClient::State::Disconnected);
    QVERIFY(!window->isVisible());
    QTRY_COMPARE(server.peer->state(), QAbstractSocket::UnconnectedState);
    // Frames sent now reach nobody; nothing is sent to the port being closed.
    pumpEvents(100);
    QVERIFY(link.words.isEmpty());
    g.w.setWordLink(nullptr);
}

void TstCalibrationLink::throughTheWindowsChannel_data() {
    QTest::addColumn<QString>("carrier"); // "virtual": in-process port; "pty": pseudo-terminal
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("words");
    for (const char *carrier : {"virtual", "pty"}) {
        QTest::addRow("%s, colour form field", carrier)
            << QString::fromLatin1(carrier) << patchXml(940, 64, 512, 10, 1, 1)
            << fieldWords(940, 64, 512);
        QTest::addRow("%s, shapes form window", carrier)
            << QString::fromLatin1(carrier) << shapesXml(235, 16, 128, 0.1, 0.1)
            << windowWords("WSize5", 940, 64, 512);
    }
}

// The link as the user starts it from the File menu, sending through the window's own command
// channel to a generator found by the start-up search: the generator receives the patch's words
// and nothing else, each logged as the calibration link's.
void TstCalibrationLink::throughTheWindowsChannel() {
    QFETCH(QString, carrier);
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, words);

    std::unique_ptr<PtyGenerator> pty;
    std::unique_ptr<Rig> rig;
    VirtualHxt *hxt = nullptr;
    if (carrier == QLatin1String("pty")) {
        pty = std::make_unique<PtyGenerator>();
        if (!pty->isValid())
            QSKIP(qPrintable("no pseudo-terminal: " + pty->errorString()));
        hxt = &pty->hxt();
        rig = std::make_unique<Rig>(
            nullptr, std::make_unique<QtSerialPortBackend>(QStringList{pty->slavePath()}));
    } else {
        rig = std::make_unique<Rig>(
            [&hxt](VirtualSerialPort &p) { hxt = &p.addDevice(QStringLiteral("ttyV0")); });
    }
    Window1 &w = *rig->window;
    rig->open();
    QVERIFY(w.Authorized);
    hxt->clearTranscript();
    const QByteArray receivedBefore = pty ? pty->received() : QByteArray();
    w.trafficLog()->clear();

    CalibrationServer server;
    w.CalibrationLink()->trigger();
    CalibrationLinkWindow *window = w.calibrationWindow();
    QSignalSpy patches(window->client(), &ResolveClient::patchSent);
    window->Port_TF->setValue(server.port());
    window->Connect_PB->click();
    QVERIFY(server.accept());
    QTRY_COMPARE(window->client()->state(), ResolveClient::State::Connected);
    server.send(framed(xml));
    QTRY_COMPARE_WITH_TIMEOUT(patches.size(), 1, 5000);

    const ResolvePatchReport report = patches.at(0).at(0).value<ResolvePatchReport>();
    QVERIFY(report.complete);
    QCOMPARE(report.words, words);
    QCOMPARE(hxt->transcript, words);
    if (pty) // the bytes on the wire, not only what the generator made of them
        QCOMPARE(pty->received().mid(receivedBefore.size()),
                 words.join(QLatin1Char('\r')).toLatin1() + '\r');
    const TrafficLogModel &log = *w.trafficLog();
    QCOMPARE(log.rowCount(), words.size());
    for (int row = 0; row < log.rowCount(); ++row) {
        QCOMPARE(log.record(row).origin, ExchangeOrigin::CalibrationLink);
        QCOMPARE(log.record(row).outcome, ExchangeOutcome::Ok);
    }

    // Nothing more goes out once the patch is shown.
    pumpEvents(100);
    QCOMPARE(hxt->transcript, words);
    window->Connect_PB->click();
    rig.reset(); // the port closes before its device goes
}

void TstCalibrationLink::argyllShowsThenReports_data() {
    QTest::addColumn<int>("levels"); // EightBitLevels
    QTest::addColumn<double>("percent");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("reported"); // the colour of each poll, the first one's empty
    QTest::addColumn<QList<int>>("wordsBefore");
    const int full = int(EightBitLevels::Full), video = int(EightBitLevels::Video);
    QTest::newRow("full levels, fields")
        << full << 0.0 << QList<QByteArray>{"#FF8000", "\r\n#102030"}
        << fieldWords(1023, 514, 0) + fieldWords(64, 128, 193)
        << QStringList{"", "rgb(255, 128, 0)", "rgb(16, 32, 48)"} << QList<int>{0, 7, 14};
    QTest::newRow("video levels") << video << 0.0 << QList<QByteArray>{"#FF8000", "#EBEBEB"}
                                  << fieldWords(1020, 512, 0) + fieldWords(940, 940, 940)
                                  << QStringList{"", "rgb(255, 128, 0)", "rgb(235, 235, 235)"}
                                  << QList<int>{0, 7, 14};
    QTest::newRow("the same colour again is not sent again")
        << full << 0.0 << QList<QByteArray>{"#FFFFFF", "#ffffff", "\r\n#FFFFFF", "#000000"}
        << fieldWords(1023, 1023, 1023) + fieldWords(0, 0, 0)
        << QStringList{"", "rgb(255, 255, 255)", "rgb(255, 255, 255)", "rgb(255, 255, 255)",
                       "rgb(0, 0, 0)"}
        << QList<int>{0, 7, 7, 7, 14};
    QTest::newRow("a 10% window, its size sent once")
        << full << 10.0 << QList<QByteArray>{"#FFFFFF", "#808080"}
        << windowWords("WSize10", 1023, 1023, 1023) + windowWords("", 514, 514, 514)
        << QStringList{"", "rgb(255, 255, 255)", "rgb(128, 128, 128)"} << QList<int>{0, 8, 15};
}

// Each colour goes to the generator, and the next poll reports it only once the patch's last word
// was answered: the program must not measure before the generator shows the colour.
void TstCalibrationLink::argyllShowsThenReports() {
    QFETCH(int, levels);
    QFETCH(double, percent);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, words);
    QFETCH(QStringList, reported);
    QFETCH(QList<int>, wordsBefore);
    ScriptedLink link;
    link.delayMs = 5; // each word takes a while, as on a real line
    WebDisplay display(&link);
    ArgyllClient client(&link);
    client.setLevels(EightBitLevels(levels));
    client.setWindowPercent(percent);
    QSignalSpy patches(&client, &CalibrationClient::patchSent);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    for (const QByteArray &answer : answers) {
        QTRY_COMPARE(display.held(), 1);
        QCOMPARE(client.state(), CalibrationClient::State::Connected);
        display.answer(answer);
    }
    QTRY_COMPARE(display.polls.size(), answers.size() + 1);
    pumpEvents(50);
    QCOMPARE(display.polls.size(), answers.size() + 1); // one poll at a time
    QCOMPARE(link.linkWords(), words);
    QStringList colours, randoms;
    QList<int> before;
    for (const WebDisplay::Poll &poll : display.polls) {
        colours << poll.colour;
        before << poll.wordsBefore;
        bool ok = false;
        const double r = poll.random.toDouble(&ok);
        QVERIFY2(ok && r >= 0 && r < 1, qPrintable(poll.random));
        randoms << poll.random;
    }
    QCOMPARE(colours, reported);
    QCOMPARE(before, wordsBefore);
    QCOMPARE(QSet<QString>(randoms.begin(), randoms.end()).size(), randoms.size());
    for (const QList<QVariant> &args : patches) {
        const ResolvePatchReport report = args.at(0).value<ResolvePatchReport>();
        QVERIFY(report.complete);
        QCOMPARE(report.patch.color.bits, 8);
    }
    client.disconnectFrom();
    QCOMPARE(client.state(), CalibrationClient::State::Disconnected);
}

void TstCalibrationLink::argyllRefusesAndKeepsAsking_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a colour") << QByteArray("hello") << 200 << "\"hello\" is not #RRGGBB";
    QTest::newRow("a colour name") << QByteArray("red") << 200 << "\"red\" is not #RRGGBB";
    QTest::newRow("empty") << QByteArray() << 200 << "an empty reply, not #RRGGBB";
    QTest::newRow("HTTP error") << QByteArray("#FF0000") << 404 << "HTTP 404 Not Found";
}

void TstCalibrationLink::argyllRefusesAndKeepsAsking() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, reason);
    ScriptedLink link;
    WebDisplay display(&link);
    ArgyllClient client(&link);
    QSignalSpy refused(&client, &CalibrationClient::frameRefused);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    QTRY_COMPARE(display.held(), 1);
    display.answer("#204060");
    QTRY_COMPARE(display.held(), 1);
    display.answer(body, status);
    QTRY_COMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), reason);
    QCOMPARE(client.state(), CalibrationClient::State::Connected);
    // Nothing was shown for it, and the next poll still reports the colour on screen.
    QTRY_COMPARE(display.held(), 1);
    QCOMPARE(display.polls.last().colour, QStringLiteral("rgb(32, 64, 96)"));
    QCOMPARE(link.linkWords(), fieldWords(128, 257, 385));
    display.answer("#000000");
    QTRY_COMPARE(display.polls.size(), 4);
    QCOMPARE(link.linkWords(), fieldWords(128, 257, 385) + fieldWords(0, 0, 0));
    QCOMPARE(refused.size(), 1);
}

// A patch the generator refused is not reported as shown; when the program asks for the same
// colour again it is sent again.
void TstCalibrationLink::argyllAsksAgainForAFailedPatch() {
    ScriptedLink link;
    int fieldsRefused = 1;
    link.hxt.scriptedReply = [&fieldsRefused](const QString &word) -> std::optional<QByteArray> {
        if (word == QLatin1String("UColorField") && fieldsRefused-- > 0)
            return QByteArrayLiteral("ER\r\n");
        return std::nullopt;
    };
    WebDisplay display(&link);
    ArgyllClient client(&link);
    QSignalSpy patches(&client, &CalibrationClient::patchSent);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    QTRY_COMPARE(display.held(), 1);
    display.answer("#FF0000");
    QTRY_COMPARE(display.held(), 1);
    QCOMPARE(patches.size(), 1);
    QVERIFY(!patches.at(0).at(0).value<ResolvePatchReport>().complete);
    QCOMPARE(display.polls.last().colour, QString());
    display.answer("#FF0000");
    QTRY_COMPARE(display.held(), 1);
    QCOMPARE(patches.size(), 2);
    QVERIFY(patches.at(1).at(0).value<ResolvePatchReport>().complete);
    QCOMPARE(display.polls.last().colour, QStringLiteral("rgb(255, 0, 0)"));
    QCOMPARE(link.linkWords(), fieldWords(1023, 0, 0) + fieldWords(1023, 0, 0));
    QCOMPARE(client.patchCount(), 1);
}

void TstCalibrationLink::argyllRetriesWhileTheProgramIsAway() {
    ScriptedLink link;
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ArgyllClient client(&link);
    client.connectTo(QStringLiteral("127.0.0.1"), port);
    QTRY_COMPARE(client.state(), CalibrationClient::State::Retrying);
    QVERIFY2(client.stateText().startsWith(QLatin1String("retrying in 2 s (")),
             qPrintable(client.stateText()));
    QTRY_VERIFY(client.stateText().startsWith(QLatin1String("retrying in 1 s")));

    // The program starts (dispcal after the link): the next attempt finds it.
    auto display = std::make_unique<WebDisplay>(&link, port);
    QVERIFY(display->server.isListening());
    QTRY_COMPARE_WITH_TIMEOUT(display->held(), 1, 5000);
    QTRY_COMPARE(client.state(), CalibrationClient::State::Connected);
    display->answer("#010203");
    QTRY_COMPARE(display->held(), 1);
    QCOMPARE(link.linkWords(), fieldWords(4, 8, 12));

    // It ends and comes back: the colour it asks for first is shown again, as for a new run.
    display.reset();
    QTRY_COMPARE(client.state(), CalibrationClient::State::Retrying);
    display = std::make_unique<WebDisplay>(&link, port);
    QTRY_COMPARE_WITH_TIMEOUT(display->held(), 1, 5000);
    QCOMPARE(display->polls.last().colour, QString());
    display->answer("#010203");
    QTRY_COMPARE(display->held(), 1);
    QCOMPARE(link.linkWords(), fieldWords(4, 8, 12) + fieldWords(4, 8, 12));
}

// A server that is not ArgyllCMS, or one gone wrong, cannot fill the memory, hold a poll with a
// trickle, or send the link elsewhere: each reply is given up, said once, and asked again, and the
// link takes the program's colours as soon as they come.
void TstCalibrationLink::argyllBoundsWhatItReads_data() {
    QTest::addColumn<int>("mode");          // HostileDisplay::Mode
    QTest::addColumn<QString>("elsewhere"); // Redirect: the address it points to
    QTest::addColumn<QString>("reason");
    const QString tooLong = ArgyllOversizeText();
    QTest::newRow("endless chunked body") << int(HostileDisplay::EndlessChunked) << "" << tooLong;
    QTest::newRow("100 MB announced") << int(HostileDisplay::Announced100MB) << "" << tooLong;
    QTest::newRow("no length, body until closed")
        << int(HostileDisplay::UntilClosed) << "" << tooLong;
    QTest::newRow("drip past the deadline")
        << int(HostileDisplay::Drip) << "" << ArgyllSlowReplyText(300);
    QTest::newRow("redirect to another port") << int(HostileDisplay::Redirect) << "127.0.0.1"
                                              << "HTTP 302 redirects to http://127.0.0.1:";
    QTest::newRow("redirect to another loopback address")
        << int(HostileDisplay::Redirect) << "127.0.0.2"
        << "HTTP 302 redirects to http://127.0.0.2:";
}

void TstCalibrationLink::argyllBoundsWhatItReads() {
    QFETCH(int, mode);
    QFETCH(QString, elsewhere);
    QFETCH(QString, reason);
    ScriptedLink link;
    HostileDisplay display{HostileDisplay::Mode(mode)};
    QVERIFY(display.server.isListening());
    // Where a redirection points: nobody may arrive there.
    QTcpServer other;
    int otherConnections = 0;
    if (!elsewhere.isEmpty()) {
        if (!other.listen(QHostAddress(elsewhere), 0))
            QSKIP(qPrintable("cannot listen on " + elsewhere + ": " + other.errorString()));
        connect(&other, &QTcpServer::newConnection, this, [&] { ++otherConnections; });
        display.location = QStringLiteral("http://%1:%2/ajax/messages?x")
                               .arg(elsewhere)
                               .arg(other.serverPort())
                               .toLatin1();
        reason = ArgyllRedirectText(302, QUrl(QString::fromLatin1(display.location)),
                                    QStringLiteral("127.0.0.1"), display.port());
        QVERIFY2(reason.contains(QLatin1String("not followed, the link talks only to 127.0.0.1:")),
                 qPrintable(reason));
    }
    ArgyllClient client(&link);
    client.setReplyDeadline(300);
    QSignalSpy refused(&client, &CalibrationClient::frameRefused);
    QSignalSpy messages(&client, &CalibrationClient::message);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 10000);
    QVERIFY2(refused.at(0).at(0).toString().startsWith(reason),
             qPrintable(refused.at(0).at(0).toString()));

    // It keeps asking, without saying the same again on every poll, and shows nothing.
    QTRY_VERIFY_WITH_TIMEOUT(display.polls >= 3, 10000);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(client.state(), CalibrationClient::State::Connected);
    QCOMPARE(link.linkWords(), QStringList());
    QCOMPARE(otherConnections, 0);

    // The program answers as it should: its colour is shown, and the recovery is said.
    display.mode = HostileDisplay::Colour;
    QTRY_COMPARE_WITH_TIMEOUT(link.linkWords(), fieldWords(1023, 1023, 1023), 10000);
    QVERIFY(messages.contains(
        QVariantList{QStringLiteral("the calibration program's replies are colours again")}));
    QCOMPARE(refused.size(), 1);
    client.disconnectFrom();
    QTRY_COMPARE(display.open, 0);
    // Each poll was given up long before the server could hand over much: a few socket buffers
    // at most, against the 64 MB it would have sent.
    QVERIFY2(display.mostWritten < 2 << 20, qPrintable(QString::number(display.mostWritten)));
    QCOMPARE(otherConnections, 0);
}

void TstCalibrationLink::argyllLevelsFollowTheRange_data() {
    QTest::addColumn<int>("range");         // HdmiRange
    QTest::addColumn<int>("chosen");        // the Levels_CB entry the user picks; -1 none
    QTest::addColumn<int>("levels");        // the Levels_CB entry in force
    QTest::addColumn<QStringList>("words"); // for #EBEBEB
    QTest::addColumn<QString>("advice");
    const int standard = int(HdmiRange::Standard), full = int(HdmiRange::Full);
    QTest::newRow("Standard range: video levels, ArgyllCMS with -E")
        << standard << -1 << 1 << fieldWords(940, 940, 940)
        << "video levels (16-235 as 64-940) to match the generator's Standard HDMI range: run "
           "ArgyllCMS with -E (video levels), e.g. dispcal -dweb -E";
    QTest::newRow("Full range: full levels, ArgyllCMS without -E")
        << full << -1 << 0 << fieldWords(943, 943, 943)
        << "full levels (0-255 as 0-1023) to match the generator's Full HDMI range: run "
           "ArgyllCMS without -E";
    QTest::newRow("full levels chosen in the Standard range")
        << standard << 0 << 0 << fieldWords(943, 943, 943)
        << "full levels (0-255 as 0-1023), as chosen: run ArgyllCMS without -E";
    QTest::newRow("video levels chosen in the Full range")
        << full << 1 << 1 << fieldWords(940, 940, 940)
        << "video levels (16-235 as 64-940), as chosen: run ArgyllCMS with -E (video levels), "
           "e.g. dispcal -dweb -E";
}

// The ArgyllCMS link's levels follow the generator's range until the user chooses them, the
// window says once which ArgyllCMS option matches, and a run keeps the levels it started with.
void TstCalibrationLink::argyllLevelsFollowTheRange() {
    QFETCH(int, range);
    QFETCH(int, chosen);
    QFETCH(int, levels);
    QFETCH(QStringList, words);
    QFETCH(QString, advice);
    const HdmiRange rowRange = HdmiRange(range);
    const HdmiRange otherRange =
        rowRange == HdmiRange::Full ? HdmiRange::Standard : HdmiRange::Full;
    ScriptedLink link;
    WebDisplay display(&link);
    CalibrationLinkWindow window(&link);
    window.setHdmiRange(otherRange);
    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
    window.setHdmiRange(rowRange); // as when the user clicks the main window's range button
    if (chosen >= 0) {
        window.Levels_CB->setCurrentIndex(chosen);
        emit window.Levels_CB->activated(chosen);
        window.setHdmiRange(otherRange);
        window.setHdmiRange(rowRange);
    }
    QCOMPARE(window.Levels_CB->currentIndex(), levels);

    QSignalSpy messages(window.argyllClient(), &CalibrationClient::message);
    window.Port_TF->setValue(display.port());
    window.Connect_PB->click();
    QTRY_COMPARE(display.held(), 1);
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.at(0).at(0).toString(), advice);
    QVERIFY2(window.Message_LBL->text().endsWith(advice), qPrintable(window.Message_LBL->text()));
    display.answer("#EBEBEB");
    QTRY_COMPARE(link.linkWords(), words);
    const int adviceCount =
        int(std::count_if(messages.cbegin(), messages.cend(),
                          [&](const QList<QVariant> &m) { return m.at(0).toString() == advice; }));
    QCOMPARE(adviceCount, 1);

    // The range changes during the run: the run keeps its levels; the next one follows.
    const EightBitLevels inUse = window.argyllClient()->levels();
    window.setHdmiRange(otherRange);
    QCOMPARE(window.argyllClient()->levels(), inUse);
    QCOMPARE(window.Levels_CB->currentIndex(), levels);
    window.Connect_PB->click();
    QCOMPARE(window.Levels_CB->currentIndex(), chosen >= 0 ? levels : 1 - levels);

    // Another protocol and back: the choice is forgotten, the range rules again.
    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Resolve);
    QCOMPARE(window.Levels_CB->currentIndex(), 1);
    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
    QCOMPARE(window.Levels_CB->currentIndex(), otherRange == HdmiRange::Standard ? 1 : 0);
}

void TstCalibrationLink::linkPatchSetsTheMainWindowsLabels_data() {
    QTest::addColumn<bool>("argyll");
    QTest::addColumn<int>("window"); // Window_CB entry: 0 colour field
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("array"); // the menu item that gets the checkmark
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("lastWord");
    // The window starts in the Standard range: ArgyllCMS's colours are read as video levels.
    QTest::newRow("ArgyllCMS colour field") << true << 0 << "Color 100"
                                            << "ArgyllCMS 940,512,64  10b"
                                            << "Color100" << 15 << "UColorField";
    QTest::newRow("ArgyllCMS 10% window") << true << 3 << "Color 75"
                                          << "ArgyllCMS 940,512,64  10b"
                                          << "Color75" << 8 << "UColorWin";
    QTest::newRow("Resolve window") << false << 0 << "Color 75"
                                    << "Resolve 1023,512,64  10b"
                                    << "Color75" << 8 << "UColorWin";
}

// A patch a link shows is what the main window and the phone page name, as after a menu choice:
// the labels, the checkmark of the user colour pattern the words belong to, and the last reply;
// the history list is left alone.
void TstCalibrationLink::linkPatchSetsTheMainWindowsLabels() {
    QFETCH(bool, argyll);
    QFETCH(int, window);
    QFETCH(QString, group);
    QFETCH(QString, pattern);
    QFETCH(QString, array);
    QFETCH(int, item);
    QFETCH(QString, lastWord);
    Rig rig([](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); });
    Window1 &w = *rig.window;
    rig.open();
    QVERIFY(w.Authorized);
    WebRemoteWindow *remote = w.webRemote();
    QString error;
    QVERIFY2(remote->start(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    remote->windowReady();
    // A phone with the page open: the states it is sent.
    const quint16 remotePort = remote->server()->port();
    QWebSocket page(QStringLiteral("http://127.0.0.1:%1").arg(remotePort));
    QList<QJsonObject> pageStates;
    connect(&page, &QWebSocket::textMessageReceived, this, [&](const QString &text) {
        const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
        if (m.value("type").toString() == QLatin1String("state"))
            pageStates << m;
    });
    page.open(QUrl(
        QStringLiteral("ws://127.0.0.1:%1/%2/ws").arg(remotePort).arg(remote->server()->token())));
    QTRY_COMPARE(page.state(), QAbstractSocket::ConnectedState);
    w.Gray_TF->setText(QStringLiteral("50"));
    w.Window_BB->click();
    QCOMPARE(w.Pattern_LBL->text(), QStringLiteral("User Gray Window 50%"));
    const int rows = HistoryRowCount(w.User_LB);

    WebDisplay display(nullptr);
    CalibrationServer server;
    w.CalibrationLink()->trigger();
    CalibrationLinkWindow *link = w.calibrationWindow();
    QSignalSpy shown(link, &CalibrationLinkWindow::patchShown);
    if (argyll) {
        link->Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
        link->Window_CB->setCurrentIndex(window);
        link->Port_TF->setValue(display.port());
        link->Connect_PB->click();
        QTRY_COMPARE(display.held(), 1);
        display.answer("#EB8010");
    } else {
        link->Port_TF->setValue(server.port());
        link->Connect_PB->click();
        QVERIFY(server.accept());
        QTRY_COMPARE(link->client()->state(), ResolveClient::State::Connected);
        server.send(framed(patchXml(1023, 512, 64, 10, 0.3, 0.3)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 5000);
    QCOMPARE(w.Pattern_LBL->text(), pattern);
    QCOMPARE(w.Group_LBL->text(), group);
    QCOMPARE(steps::checkedItems(w, steps::patternArrays),
             QStringList{QStringLiteral("%1(%2)").arg(array).arg(item)});
    QCOMPARE(HistoryRowCount(w.User_LB), rows);
    // The longest label a link can write fits the label.
    ResolvePatchReport widest;
    widest.patch.cx = widest.patch.cy = 0.3;
    widest.codes = {1023, 1023, 1023};
    const QString longest = PatchLabel(QStringLiteral("ArgyllCMS"), widest);
    QCOMPARE(longest, QStringLiteral("ArgyllCMS 1023,1023,1023  10b"));
    QVERIFY2(w.Pattern_LBL->fontMetrics().horizontalAdvance(longest) <=
                 w.Pattern_LBL->contentsRect().width(),
             qPrintable(QString::number(w.Pattern_LBL->contentsRect().width())));

    // What the phone page was sent last.
    QTRY_VERIFY(!pageStates.isEmpty());
    QTRY_COMPARE(pageStates.last().value("labels").toObject().value("pattern").toString(), pattern);
    const QJsonObject state = pageStates.last();
    QCOMPARE(state.value("labels").toObject().value("group").toString(), group);
    QCOMPARE(state.value("reply").toObject().value("word").toString(), lastWord);
    QCOMPARE(state.value("reply").toObject().value("outcome").toString(), QStringLiteral("OK"));
    QCOMPARE(remote->adapter()->state().value("labels").toObject().value("pattern").toString(),
             pattern);
    link->Connect_PB->click();
    page.close();
    remote->stop();
}

// The program stops listening while a poll is held and that poll's connection stays open (as
// when dispwin ends but its connection is not closed at once): the link notices within a few
// seconds instead of waiting on that connection for ever.
void TstCalibrationLink::argyllNoticesTheProgramHasGone() {
    ScriptedLink link;
    WebDisplay display(&link);
    ArgyllClient client(&link);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    QTRY_COMPARE(display.held(), 1);
    display.answer("#FFFFFF");
    QTRY_COMPARE(display.held(), 1);
    display.server.close();
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), CalibrationClient::State::Retrying, 10000);
    QCOMPARE(client.stateDetail(), QStringLiteral("the calibration program stopped listening"));
    QCOMPARE(link.linkWords(), fieldWords(1023, 1023, 1023));
    client.disconnectFrom();
}

// Both links say that the program ended the connection, not a socket's error text.
void TstCalibrationLink::programClosingIsSaidSo() {
    {
        LinkedClient c;
        QVERIFY(c.start());
        QSignalSpy states(&c.client, &ResolveClient::stateChanged);
        c.server.peer->disconnectFromHost();
        QTRY_COMPARE(c.client.state(), ResolveClient::State::Retrying);
        QCOMPARE(states.first().at(1).toString(),
                 QStringLiteral("retrying in 2 s (the calibration program closed the connection)"));
        c.client.disconnectFrom();
    }
    ScriptedLink link;
    WebDisplay display(&link);
    ArgyllClient client(&link);
    client.connectTo(QStringLiteral("127.0.0.1"), display.port());
    QTRY_COMPARE(display.held(), 1);
    display.closeOnRequest = true;
    display.answer("#FFFFFF");
    QTRY_COMPARE(client.state(), CalibrationClient::State::Retrying);
    QCOMPARE(client.stateText(),
             QStringLiteral("retrying in 2 s (the calibration program closed the connection)"));
    client.disconnectFrom();
}

// A calibration program sends every patch the same way: what the generator cannot show as asked
// is said once, not once per patch.
void TstCalibrationLink::notesOncePerChange() {
    LinkedClient c;
    QVERIFY(c.start());
    c.client.setHdmiRange(HdmiRange::Full);
    QSignalSpy messages(&c.client, &ResolveClient::message);
    // The shapes form places its 1% patches at the corner.
    for (int i = 0; i < 3; ++i) {
        c.server.send(framed(shapesXml(10 * i, 20, 30, 0.1, 0.1)));
        QTRY_COMPARE(c.patches.size(), i + 1);
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).at(0).toString().contains(QLatin1String("shown centred at 5%")),
             qPrintable(messages.at(0).at(0).toString()));

    // The window's range radio buttons were Standard; the link learns of the change from the
    // word answered, and 8-bit 0 (code 0) is then outside 64..940.
    c.link.exchange(QStringLiteral("RangeStd"));
    c.server.send(framed(shapesXml(0, 20, 30, 0.1, 0.1)));
    QTRY_COMPARE(c.patches.size(), 4);
    QTRY_COMPARE(messages.size(), 3); // the geometry again after the change, and the range
    QVERIFY(messages.at(2).at(0).toString().startsWith(
        QLatin1String("levels outside 64-940 while the generator's HDMI range is Standard")));
    c.server.send(framed(shapesXml(0, 0, 0, 0.1, 0.1)));
    QTRY_COMPARE(c.patches.size(), 5);
    pumpEvents(20);
    QCOMPARE(messages.size(), 3);
}

void TstCalibrationLink::windowChoosesTheProtocol() {
    ScriptedLink link;
    WebDisplay display(&link);
    CalibrationLinkWindow window(&link);
    QCOMPARE(window.Protocol_CB->currentIndex(), int(CalibrationLinkWindow::Resolve));
    QCOMPARE(window.Levels_CB->currentIndex(), 1); // video, as the Resolve link always read
    QVERIFY(!window.Window_CB->isEnabled());       // a Resolve patch brings its own geometry

    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
    QCOMPARE(window.Port_TF->value(), 8080);
    QCOMPARE(window.Levels_CB->currentIndex(), 0); // full
    QVERIFY(window.Window_CB->isEnabled());
    QCOMPARE(window.Window_CB->itemText(3), QStringLiteral("10%"));
    window.Window_CB->setCurrentIndex(3);
    window.Port_TF->setValue(display.port());
    window.Connect_PB->click();
    QTRY_COMPARE(display.held(), 1);
    QTRY_COMPARE(window.State_LBL->text(),
                 QStringLiteral("connected to 127.0.0.1:%1").arg(display.port()));
    QVERIFY(!window.Protocol_CB->isEnabled());
    QVERIFY(!window.Window_CB->isEnabled());
    QVERIFY(!window.Levels_CB->isEnabled());
    QCOMPARE(window.client()->state(), ResolveClient::State::Disconnected);

    display.answer("#FFFFFF");
    QTRY_COMPARE(window.Count_LBL->text(), QStringLiteral("1"));
    QVERIFY2(window.Patch_LBL->text().startsWith(
                 QStringLiteral("255,255,255 (8-bit) → 1023,1023,1023 window")),
             qPrintable(window.Patch_LBL->text()));
    QCOMPARE(link.linkWords(), windowWords("WSize10", 1023, 1023, 1023));
    // What the program sent is quoted as it is, markup included, and not drawn as markup.
    QTRY_COMPARE(display.held(), 1);
    display.answer("<b>nonsense</b>");
    QTRY_VERIFY(window.Message_LBL->text().contains(QLatin1String("refused: \"<b>nonsense</b>\"")));
    QCOMPARE(window.Message_LBL->textFormat(), Qt::PlainText);

    window.Connect_PB->click();
    QCOMPARE(window.argyllClient()->state(), CalibrationClient::State::Disconnected);
    QCOMPARE(window.Connect_PB->text(), QStringLiteral("Connect"));
    QVERIFY(window.Protocol_CB->isEnabled());
    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Resolve);
    QCOMPARE(window.Port_TF->value(), 20002);
    QCOMPARE(window.Levels_CB->currentIndex(), 1);
}

void TstCalibrationLink::longTextsPushRowsDown_data() {
    QTest::addColumn<int>("words");
    QTest::newRow("one line") << 2;
    QTest::newRow("two lines") << 14;
    QTest::newRow("many lines") << 120;
}

// However long the patch and note texts, no row runs under another or under the swatch.
void TstCalibrationLink::longTextsPushRowsDown() {
    QFETCH(int, words);
    ScriptedLink link;
    CalibrationLinkWindow window(&link);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList text;
    for (int i = 0; i < words; ++i)
        text << QStringLiteral("note%1").arg(i);
    // A patch text is never long; a note may be.
    window.Patch_LBL->setText(text.mid(0, 20).join(QLatin1Char(' ')));
    window.Message_LBL->setText(text.join(QLatin1Char(' ')));
    pumpEvents(50);
    const auto at = [&window](QWidget *w) { return QRect(w->mapTo(&window, QPoint()), w->size()); };
    // The note's box: a note taller than the room left scrolls inside it.
    QWidget *noteBox = window.findChild<QWidget *>(QStringLiteral("Message_SA"));
    QVERIFY(noteBox);
    const QList<QWidget *> column = {window.State_LBL, window.Patch_LBL, window.Count_LBL, noteBox};
    for (int i = 0; i + 1 < column.size(); ++i)
        QVERIFY2(at(column[i]).bottom() < at(column[i + 1]).top(),
                 qPrintable(column[i]->objectName()));
    for (QLabel *label : {window.Patch_LBL, window.Message_LBL})
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(label->objectName()));
    QVERIFY(!at(window.Swatch).intersects(at(window.Count_LBL)));
    QVERIFY(!at(window.Swatch).intersects(at(window.Patch_LBL)));
    QVERIFY(at(window.Swatch).bottom() < at(noteBox).top());
    QVERIFY(window.rect().contains(at(noteBox)));
    QCOMPARE(at(window.Message_LBL).top(), at(noteBox).top()); // scrolled to its start
}

// A picture of the window with a patch shown, for a look at its layout (not run by CTest's
// default environment).
void TstCalibrationLink::saveScreenshot() {
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("HXT_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    ScriptedLink link;
    CalibrationServer server;
    CalibrationLinkWindow window(&link);
    window.show();
    window.Port_TF->setValue(server.port());
    window.Connect_PB->click();
    QVERIFY(server.accept());
    // One at a time: of frames read together only the newest counts.
    server.send(framed(patchXml(1023, 512, 64, 10, 0.2, 0.2)));
    QTRY_COMPARE(window.Count_LBL->text(), QStringLiteral("1"));
    server.send(framed(patchXml(1, 2, 3, 10, 0.5, 0.5).replace("bits=\"10\"", "bits=\"40\"")));
    QTRY_VERIFY(window.Message_LBL->text().contains(QLatin1String("refused")));
    pumpEvents(100);
    QVERIFY(window.grab().save(dir + QStringLiteral("/calibration-link.png")));
    server.server.close();
    delete server.peer;
    QTRY_COMPARE(window.client()->state(), ResolveClient::State::Retrying);
    pumpEvents(50);
    QVERIFY(window.grab().save(dir + QStringLiteral("/calibration-link-retrying.png")));

    // The ArgyllCMS web display with a window size chosen, after a refused reply.
    window.Connect_PB->click();
    WebDisplay display(&link);
    window.Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
    window.Window_CB->setCurrentIndex(3);
    window.Port_TF->setValue(display.port());
    window.Connect_PB->click();
    QTRY_COMPARE(display.held(), 1);
    display.answer("#EB8010");
    QTRY_COMPARE(display.held(), 1);
    display.answer("<html>not a colour</html>");
    QTRY_VERIFY(window.Message_LBL->text().contains(QLatin1String("refused")));
    pumpEvents(50);
    QVERIFY(window.grab().save(dir + QStringLiteral("/calibration-link-argyll.png")));
    window.Connect_PB->click();

    // The main window after an ArgyllCMS patch, with the longest label a link writes.
    Rig rig([](VirtualSerialPort &p) { p.addDevice(QStringLiteral("ttyV0")); });
    rig.open(true);
    WebDisplay display2(nullptr);
    rig.window->CalibrationLink()->trigger();
    CalibrationLinkWindow *linkWindow = rig.window->calibrationWindow();
    linkWindow->Protocol_CB->setCurrentIndex(CalibrationLinkWindow::Argyll);
    linkWindow->Window_CB->setCurrentIndex(3);
    linkWindow->Levels_CB->setCurrentIndex(0);
    emit linkWindow->Levels_CB->activated(0);
    linkWindow->Port_TF->setValue(display2.port());
    linkWindow->Connect_PB->click();
    QTRY_COMPARE(display2.held(), 1);
    display2.answer("#FFFFFF");
    QTRY_COMPARE(rig.window->Pattern_LBL->text(), QStringLiteral("ArgyllCMS 1023,1023,1023  10b"));
    pumpEvents(100);
    QVERIFY(linkWindow->grab().save(dir + QStringLiteral("/calibration-link-window-levels.png")));
    QVERIFY(rig.window->grab().save(dir + QStringLiteral("/main-window-link-patch.png")));
    linkWindow->Connect_PB->click();
}

QTEST_MAIN(TstCalibrationLink)
#include "tst_calibrationlink.moc"
