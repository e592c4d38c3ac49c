// hxt2416's replay and calibration link run on the generator session: when the generator's
// adapter is pulled and plugged back in (under another name, as USB adapters come back), the
// same generator is found again by its adapter and the work carries on where it stopped; a
// calibration program's broken stream is connected again.
#include "sim/VirtualSerialPort.h"
#include "support/CoreSupport.h"
#include "tool/ToolRequest.h"
#include "tool/ToolRun.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

namespace {

// The virtual generator's port list as --virtual builds it, with an adapter that has a serial
// number (so that it is known again under another name). The pull and the plug happen from
// the generator's side, while the tool waits for a reply.
struct Adapter {
    VirtualSerialPort *ports = nullptr;
    VirtualHxt *hxt = nullptr; // outlives the port list, which goes with the run
    std::shared_ptr<VirtualHxt> keep;
    QString pullOn; // the word whose wait the pull interrupts
    int plugBackAfterMs = 300;
    QString backAs = QStringLiteral("ttyUSB1");
    bool comesBack = true;
    std::function<void(const QString &)> onWord; // every word the generator receives

    std::function<std::unique_ptr<SerialPort>()> factory() {
        return [this] {
            auto list = std::make_unique<VirtualSerialPort>();
            ports = list.get();
            hxt = &list->addDevice(QStringLiteral("ttyUSB0"));
            keep = list->device(0).hxt;
            list->device(0).serialNumber = QStringLiteral("A10K2416");
            list->device(0).description = QStringLiteral("FT232R USB UART");
            hxt->onWord = [this](const QString &word) {
                if (onWord)
                    onWord(word);
            };
            hxt->scriptedReply = [this](const QString &word) -> std::optional<QByteArray> {
                if (word != pullOn)
                    return std::nullopt;
                pullOn.clear(); // once
                QTimer::singleShot(30, ports, [this] {
                    ports->unplug(0);
                    if (comesBack)
                        QTimer::singleShot(plugBackAfterMs, ports,
                                           [this] { ports->replugAs(0, backAs); });
                });
                return QByteArray(); // the reply never comes: the pull ends the wait
            };
            return std::unique_ptr<SerialPort>(std::move(list));
        };
    }
};

struct Run {
    QString out, err;
    int exitCode = -1;
};

Run runTool(const QStringList &arguments, Adapter &adapter,
            const std::function<void(ToolRun &)> &started = {}) {
    const ToolParse parsed = ParseToolArguments(arguments);
    Run result;
    if (!parsed.ok()) {
        result.err = parsed.error;
        return result;
    }
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    ToolRun run(parsed.request, out, err, adapter.factory());
    if (started)
        started(run);
    result.exitCode = run.run();
    return result;
}

QByteArray framed(const QByteArray &body) {
    QByteArray prefix(4, '\0');
    qToBigEndian<quint32>(quint32(body.size()), prefix.data());
    return prefix + body;
}

QByteArray fieldPatch(int red, int green, int blue) {
    return framed(QStringLiteral("<calibration><color red=\"%1\" green=\"%2\" blue=\"%3\" "
                                 "bits=\"10\"/><geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/>"
                                 "</calibration>")
                      .arg(red)
                      .arg(green)
                      .arg(blue)
                      .toLatin1());
}

} // namespace

class TstToolReplug : public QObject {
    Q_OBJECT
private slots:
    void replayResumesAtTheUnansweredRow_data();
    void replayResumesAtTheUnansweredRow();
    void resolveHoldsPatchesUntilTheAdapterIsBack();
    void resolveConnectsAgainAfterABrokenStream();
};

void TstToolReplug::replayResumesAtTheUnansweredRow_data() {
    QTest::addColumn<QString>("pullOn");
    QTest::addColumn<bool>("comesBack");
    QTest::addColumn<QStringList>("wordsAfterPull"); // what the generator receives after it
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    // Row 3 (LowGS GS50) loses its second word's reply: the whole row goes again.
    QTest::newRow("pulled in the middle of a row")
        << "GS50" << true << QStringList{"ver?", "LowGS", "GS50", "LowGS", "GS60"} << 0
        << "reconnected to FT232R USB UART A10K2416 on ttyUSB1; resuming at row 3";
    QTest::newRow("pulled at a row's first word")
        << "CB100" << true << QStringList{"ver?", "CB100", "LowGS", "GS50", "LowGS", "GS60"} << 0
        << "resuming at row 2";
    QTest::newRow("never back: where to resume")
        << "GS50" << false << QStringList{} << 3 << "last answered row: 2; resume with --from 3";
}

void TstToolReplug::replayResumesAtTheUnansweredRow() {
    QFETCH(QString, pullOn);
    QFETCH(bool, comesBack);
    QFETCH(QStringList, wordsAfterPull);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.txt"));
    writeFile(path, "ColorBars75,,,,\nColorBars100,,,,\nGSLWindow5,,,,\nGSLWindow6,,,,\n");
    Adapter adapter;
    adapter.pullOn = pullOn;
    adapter.comesBack = comesBack;
    const Run r =
        runTool({"--virtual", "--timeout", "2000", "replay", path, "--replug-wait", "3"}, adapter);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));

    const QStringList &transcript = adapter.hxt->transcript;
    const int pulled = int(transcript.indexOf(pullOn));
    QVERIFY(pulled >= 0);
    QCOMPARE(transcript.mid(pulled + 1), wordsAfterPull);
    // Every row the file holds is reported answered once, in order, after the resumed one.
    if (exitCode == 0)
        QVERIFY2(r.out.endsWith(QStringLiteral("3\tGSLWindow5\tLowGS GS50\tOK\n"
                                               "4\tGSLWindow6\tLowGS GS60\tOK\n")),
                 qPrintable(r.out));
}

// The calibration link keeps its connection while the adapter is out, says what it waits for,
// and shows the latest patch once the same generator answers again.
void TstToolReplug::resolveHoldsPatchesUntilTheAdapterIsBack() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> peer;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        peer->write(fieldPatch(940, 64, 512));
    });
    Adapter adapter;
    adapter.pullOn = QStringLiteral("UColorR10");
    ToolRun *running = nullptr;
    // The run is driven from the generator's side, never from inside one of the tool's waits:
    // once the same generator was asked "ver?" again, the calibration program sends the next
    // patch; once that is shown, the user ends the run.
    int versionQueries = 0;
    bool reconnected = false;
    adapter.onWord = [&](const QString &word) {
        if (word == QLatin1String("ver?") && ++versionQueries == 2) {
            reconnected = true;
            QTimer::singleShot(100, peer, [&] { peer->write(fieldPatch(100, 200, 300)); });
        }
        if (reconnected && word == QLatin1String("UColorField"))
            QTimer::singleShot(0, &server, [&] { running->interrupt(); });
    };
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &server, [&] { running->interrupt(); });
    const Run r = runTool({"--virtual", "--timeout", "2000", "resolve",
                           QStringLiteral("127.0.0.1:%1").arg(server.serverPort())},
                          adapter, [&](ToolRun &run) {
                              running = &run;
                              guard.start(15000);
                          });
    QVERIFY(reconnected);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("waiting for FT232R USB UART A10K2416 to be plugged "
                                          "in again")),
             qPrintable(r.err));
    QCOMPARE(r.err.count(QLatin1String("waiting for")), 1);
    QVERIFY2(r.err.contains(QLatin1String("reconnected to FT232R USB UART A10K2416 on "
                                          "ttyUSB1")),
             qPrintable(r.err));
    const QStringList &t = adapter.hxt->transcript;
    QCOMPARE(t.mid(t.lastIndexOf(QStringLiteral("ver?"))),
             (QStringList{"ver?", "UColorR10", "100", "UColorG10", "200", "UColorB10", "300",
                          "UColorField"}));
}

// A stream that broke its framing is closed; with nobody to press "Connect", the tool says what
// it does next and connects again instead of idling without end.
void TstToolReplug::resolveConnectsAgainAfterABrokenStream() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    ToolRun *running = nullptr;
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        if (++connections == 1)
            peer->write(QByteArray(4, '\0')); // a frame length of 0: nothing after it can be read
        else
            QTimer::singleShot(100, &server, [&] { running->interrupt(); });
    });
    Adapter adapter;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &server, [&] { running->interrupt(); });
    const Run r =
        runTool({"--virtual", "resolve", QStringLiteral("127.0.0.1:%1").arg(server.serverPort())},
                adapter, [&](ToolRun &run) {
                    running = &run;
                    guard.start(15000);
                });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(connections, 2);
    QCOMPARE(r.err.count(QLatin1String("connecting again in 2 s")), 1);
}

QTEST_MAIN(TstToolReplug)
#include "tst_toolreplug.moc"
