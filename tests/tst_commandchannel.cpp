// The command channel on its own, without a window: outcomes and records of every word, the
// injected clock, a port lost in the middle of an exchange, and the search for the generator.
#include "platform/QtSerialPortBackend.h"
#include "session/CommandChannel.h"
#include "session/Discovery.h"
#include "session/TrafficLog.h"
#include "sim/PtyGenerator.h"
#include "sim/VirtualSerialPort.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A clock whose deadline comes after a few real milliseconds: each wake-up moves the tick
// count on to the deadline, so a silent generator times out at once while prompt replies
// (delivered through the event loop) still arrive first.
class QuickClock : public ChannelClock {
public:
    QuickClock() {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            now_ += pendingTicks_;
            emit expired();
        });
    }
    qint64 ticks() const override { return now_; }
    void arm(int ms) override {
        ++arms;
        pendingTicks_ = (qint64(ms) * 60 + 999) / 1000;
        timer_.start(20);
    }
    void disarm() override { timer_.stop(); }
    int arms = 0;

private:
    QTimer timer_;
    qint64 now_ = 1000;
    qint64 pendingTicks_ = 0;
};

// A channel on the in-process virtual port list, or on a pseudo-terminal through the real
// serial backend.
struct Line {
    explicit Line(const QString &carrier, bool quickClock = true) {
        std::unique_ptr<SerialPort> port;
        if (carrier == QLatin1String("pty")) {
            pty = std::make_unique<PtyGenerator>();
            if (!pty->isValid())
                return;
            hxt = &pty->hxt();
            port = std::make_unique<QtSerialPortBackend>(QStringList{pty->slavePath()});
        } else {
            auto ports = std::make_unique<VirtualSerialPort>();
            hxt = &ports->addDevice(QStringLiteral("ttyV0"));
            virtualPorts = ports.get();
            port = std::move(ports);
        }
        std::unique_ptr<ChannelClock> clock;
        if (quickClock) {
            auto quick = std::make_unique<QuickClock>();
            this->quick = quick.get();
            clock = std::move(quick);
        } else {
            clock = std::make_unique<TimerClock>();
        }
        channel = std::make_unique<CommandChannel>(std::move(port), std::move(clock));
        channel->port()->setBaudRate(115200); // the generator's rate
        opened = channel->openPort(0);
    }
    ~Line() {
        channel.reset(); // the port closes before its device goes
        pty.reset();
    }
    bool valid() const { return channel != nullptr; }
    void unplug() {
        if (pty)
            pty->unplug();
        else
            virtualPorts->unplug(0);
    }

    std::unique_ptr<PtyGenerator> pty;
    VirtualSerialPort *virtualPorts = nullptr;
    VirtualHxt *hxt = nullptr;
    QuickClock *quick = nullptr;
    std::unique_ptr<CommandChannel> channel;
    bool opened = false;
};

#define OPEN_LINE(name, ...)                                                                       \
    QFETCH_GLOBAL(QString, carrier);                                                               \
    Line name(carrier, ##__VA_ARGS__);                                                             \
    if (!name.valid())                                                                             \
        QSKIP(qPrintable("no pseudo-terminal: " + name.pty->errorString()));                       \
    QVERIFY(name.opened)

} // namespace

class CommandChannelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void outcomes_data();
    void outcomes();
    void silentGeneratorTimesOutOnTheInjectedClock();
    void everyWordIsRecordedOnce();
    void portLostMidExchange();
    void lossAfterTheWriteIsTold_data();
    void lossAfterTheWriteIsTold();
    void discovery_data();
    void discovery();
    void portNames_data();
    void portNames();
};

void CommandChannelTest::initTestCase_data() {
    QTest::addColumn<QString>("carrier");
    QTest::newRow("virtual") << QStringLiteral("virtual");
    QTest::newRow("pty") << QStringLiteral("pty");
}

void CommandChannelTest::outcomes_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("errorReplies");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("known word") << "CB75" << false << int(ExchangeOutcome::Ok)
                                << QByteArray("OK\r\n");
    QTest::newRow("version") << "ver?" << false << int(ExchangeOutcome::Ok)
                             << QByteArray("HXT-2416 v4.72\r\nOK\r\n");
    QTest::newRow("unknown word") << "CB76" << false << int(ExchangeOutcome::Error)
                                  << QByteArray("ER unknown command\r\n");
    QTest::newRow("refused word") << "CB75" << true << int(ExchangeOutcome::Error)
                                  << QByteArray("ER 01 rejected\r\n");
}

void CommandChannelTest::outcomes() {
    QFETCH(QString, word);
    QFETCH(bool, errorReplies);
    QFETCH(int, outcome);
    QFETCH(QByteArray, reply);
    OPEN_LINE(line);
    line.hxt->errorReplies = errorReplies;
    const ExchangeRecord record = line.channel->exchange(word);
    QCOMPARE(int(record.outcome), outcome);
    QCOMPARE(record.reply, reply);
    QCOMPARE(record.word, word);
    QVERIFY(record.sent());
    QVERIFY(line.channel->replyReceived());
    QCOMPARE(line.channel->reply().toLatin1(), reply);
    QCOMPARE(line.hxt->transcript, QStringList{word});
}

// The deadline comes from the injected clock: no real second passes, and the limit is still
// counted in ticks from the drain.
void CommandChannelTest::silentGeneratorTimesOutOnTheInjectedClock() {
    OPEN_LINE(line);
    line.hxt->persona = VirtualHxt::Persona::Silent;
    QElapsedTimer t;
    t.start();
    const ExchangeRecord record = line.channel->exchange(QStringLiteral("CB75"));
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(record.outcome, ExchangeOutcome::TimedOut);
    QVERIFY(record.reply.isEmpty());
    QVERIFY(!line.channel->replyReceived());
    QVERIFY(line.quick->arms >= 1);
    QCOMPARE(line.hxt->transcript, QStringList{QStringLiteral("CB75")});

    // A reply that comes late still lands in the reply and completes it.
    line.hxt->persona = VirtualHxt::Persona::Generator;
    line.hxt->replyDelayMs = 150;
    line.channel->exchange(QStringLiteral("CB100"));
    QVERIFY(!line.channel->replyReceived());
    QTRY_VERIFY(line.channel->replyReceived());
    QCOMPARE(line.channel->reply(), QStringLiteral("OK\r\n"));
}

void CommandChannelTest::everyWordIsRecordedOnce() {
    OPEN_LINE(line);
    QList<ExchangeRecord> records;
    connect(line.channel.get(), &WordLink::exchanged, this,
            [&](const ExchangeRecord &r) { records << r; });
    QSignalSpy idle(line.channel.get(), &WordLink::idle);

    {
        OriginScope scope(line.channel.get(), ExchangeOrigin::Replay);
        line.channel->exchange(QStringLiteral("CB75"));
        line.channel->refuse(QStringLiteral("CB100"), ExchangeOutcome::NotSentDemo);
    }
    line.channel->exchange(QStringLiteral("nonsense"));
    QCOMPARE(line.channel->origin(), ExchangeOrigin::Menu);

    QCOMPARE(records.size(), 3);
    QCOMPARE(idle.count(), 3);
    QCOMPARE(records[0].word, QStringLiteral("CB75"));
    QCOMPARE(records[0].origin, ExchangeOrigin::Replay);
    QCOMPARE(records[0].outcome, ExchangeOutcome::Ok);
    QCOMPARE(records[0].port, line.pty ? line.pty->slavePath() : QStringLiteral("ttyV0"));
    QCOMPARE(records[1].outcome, ExchangeOutcome::NotSentDemo);
    QCOMPARE(records[1].origin, ExchangeOrigin::Replay);
    QVERIFY(!records[1].sent());
    QCOMPARE(records[2].origin, ExchangeOrigin::Menu);
    QCOMPARE(records[2].outcome, ExchangeOutcome::Error);
    // The refused word never reached the generator.
    QCOMPARE(line.hxt->transcript, QStringList({"CB75", "nonsense"}));
}

// The far end goes while a word waits: the wait ends at once, the fault is reported once, the
// port is closed, and later words are refused without a write until a port opens again.
void CommandChannelTest::portLostMidExchange() {
    OPEN_LINE(line, false); // the real clock: the loss, not the deadline, must end the wait
    line.hxt->persona = VirtualHxt::Persona::Silent;
    QList<bool> shown;
    connect(line.channel.get(), &CommandChannel::portFault, this,
            [&](SerialFault, const QString &, bool showText) { shown << showText; });
    QTimer::singleShot(100, this, [&] { line.unplug(); });

    QElapsedTimer t;
    t.start();
    const ExchangeRecord during = line.channel->exchange(QStringLiteral("CB75"));
    QVERIFY2(t.elapsed() < 700, qPrintable(QString::number(t.elapsed())));
    QVERIFY(line.channel->portLost());
    QVERIFY(!line.channel->port()->isOpen());
    QVERIFY(during.outcome != ExchangeOutcome::Ok);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.count(true), 1);

    QSignalSpy records(line.channel.get(), &WordLink::exchanged);
    const ExchangeRecord after = line.channel->exchange(QStringLiteral("CB100"));
    QCOMPARE(after.outcome, ExchangeOutcome::NotSentPortLost);
    QVERIFY(!after.sent());
    QCOMPARE(records.count(), 1);
    QVERIFY(!line.channel->replyReceived());
    QCOMPARE(line.hxt->transcript, QStringList{QStringLiteral("CB75")});
    QTest::qWait(100); // late events of the lost port report nothing new
    QCOMPARE(shown.count(true), 1);

    if (line.virtualPorts) {
        line.virtualPorts->replug(0);
        QVERIFY(line.channel->openPort(0));
        QVERIFY(!line.channel->portLost());
        line.hxt->persona = VirtualHxt::Persona::Generator;
        QCOMPARE(line.channel->exchange(QStringLiteral("CB100")).outcome, ExchangeOutcome::Ok);
    }
}

void CommandChannelTest::lossAfterTheWriteIsTold_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("portLost");
    QTest::addColumn<QString>("cell"); // the log's reply cell
    QTest::newRow("lost while waiting")
        << "silent, unplug" << int(ExchangeOutcome::TimedOut) << true << "port lost";
    QTest::newRow("lost with part of the reply in")
        << "partial, unplug" << int(ExchangeOutcome::TimedOut) << true << "OK (port lost)";
    QTest::newRow("silent, port stays")
        << "silent" << int(ExchangeOutcome::TimedOut) << false << "";
    QTest::newRow("port closed: nothing written")
        << "closed" << int(ExchangeOutcome::NotSentPortLost) << false << "";
    QTest::newRow("answered, then lost")
        << "answer, unplug" << int(ExchangeOutcome::Ok) << false << "OK\\r\\n";
}

// A word that went out before the port went away may have been acted on: it stays a time-out,
// and the log tells that the port was lost rather than that the generator kept silent. A word
// that never went out is "not sent".
void CommandChannelTest::lossAfterTheWriteIsTold() {
    QFETCH(QString, how);
    QFETCH(int, outcome);
    QFETCH(bool, portLost);
    QFETCH(QString, cell);
    const bool unplug = how.endsWith(QLatin1String("unplug"));
    OPEN_LINE(line, !unplug); // a loss must end the wait before the real deadline
    if (how.startsWith(QLatin1String("silent")))
        line.hxt->persona = VirtualHxt::Persona::Silent;
    if (how.startsWith(QLatin1String("partial")))
        line.hxt->scriptedReply = [](const QString &) {
            return std::optional<QByteArray>(QByteArrayLiteral("OK"));
        };
    if (how == QLatin1String("closed"))
        line.channel->closePort();
    TrafficLogModel log;
    log.attach(line.channel.get());
    if (unplug)
        QTimer::singleShot(100, this, [&] { line.unplug(); });

    const ExchangeRecord record = line.channel->exchange(QStringLiteral("CB75"));
    if (how == QLatin1String("answer, unplug"))
        QTRY_VERIFY(line.channel->portLost()); // the loss comes after the exchange
    QCOMPARE(int(record.outcome), outcome);
    QCOMPARE(record.portLost, portLost);
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(log.rowTexts(0)[TrafficLogModel::ReplyColumn], cell);
    QCOMPARE(log.rowTexts(0)[TrafficLogModel::OutcomeColumn], OutcomeName(record.outcome));
    QCOMPARE(QJsonDocument::fromJson(ExchangeJson(record)).object().value("portLost").toBool(),
             portLost);
    QCOMPARE(line.hxt->transcript.size(), how == QLatin1String("closed") ? 0 : 1);
}

void CommandChannelTest::discovery_data() {
    QTest::addColumn<QStringList>("devices"); // persona:firmware, or "closed"
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("firmwareOk");
    QTest::newRow("generator alone") << QStringList{"generator:v4.72"} << 0 << true;
    QTest::newRow("after other devices")
        << QStringList{"foreign", "closed", "silent", "generator:v4.70"} << 3 << true;
    QTest::newRow("other firmware") << QStringList{"silent", "generator:v4.6a"} << 1 << false;
    QTest::newRow("first of two") << QStringList{"generator:v5.0", "generator:v4.72"} << 0 << false;
    QTest::newRow("none") << QStringList{"foreign", "silent", "closed"} << -1 << false;
    QTest::newRow("no ports") << QStringList{} << -1 << false;
}

void CommandChannelTest::discovery() {
    QFETCH_GLOBAL(QString, carrier);
    if (carrier == QLatin1String("pty"))
        QSKIP("a port list of several devices is virtual");
    QFETCH(QStringList, devices);
    QFETCH(int, found);
    QFETCH(bool, firmwareOk);
    auto ports = std::make_unique<VirtualSerialPort>();
    VirtualSerialPort *list = ports.get();
    for (int i = 0; i < devices.size(); ++i) {
        const QStringList kind = devices.at(i).split(QLatin1Char(':'));
        const QString name = QStringLiteral("ttyV%1").arg(i);
        if (kind[0] == QLatin1String("foreign"))
            list->addDevice(name, VirtualHxt::Persona::Foreign);
        else if (kind[0] == QLatin1String("silent"))
            list->addDevice(name, VirtualHxt::Persona::Silent);
        else if (kind[0] == QLatin1String("closed"))
            list->addDevice(name);
        else
            list->addDevice(name).firmware = kind.value(1);
        if (kind[0] == QLatin1String("closed"))
            list->device(i).opens = false;
    }
    CommandChannel channel(std::move(ports), std::make_unique<QuickClock>());
    channel.port()->setBaudRate(115200);

    const DiscoveryResult result = DiscoverGenerator(channel);
    QCOMPARE(result.index, found);
    QCOMPARE(result.firmwareOk, firmwareOk);
    QCOMPARE(channel.port()->isOpen(), result.found());
    if (result.found()) {
        QCOMPARE(result.portName, QStringLiteral("ttyV%1").arg(found));
        QVERIFY(result.reply.startsWith(QLatin1String("HXT-2416 ")));
        QCOMPARE(list->openIndex(), found);
        // Opening by name finds the same generator, whatever the letter case.
        const DiscoveryResult again = ConnectToPort(channel, result.portName.toUpper());
        QCOMPARE(again.index, found);
        QCOMPARE(again.firmwareOk, firmwareOk);
    }
    QVERIFY(!ConnectToPort(channel, QStringLiteral("ttyNone")).found());
}

void CommandChannelTest::portNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("path");
    const QStringList names = {"COM3", "com10", "ttyUSB0", "ttyusb0"};
    QTest::newRow("exact") << names << "ttyUSB0" << 2 << false;
    QTest::newRow("exact wins over case") << names << "ttyusb0" << 3 << false;
    QTest::newRow("other case") << names << "com3" << 0 << false;
    QTest::newRow("no prefix match") << names << "COM1" << -1 << false;
    QTest::newRow("empty") << names << "" << -1 << false;
    QTest::newRow("device path") << names << "/dev/ttyUSB0" << -1 << true;
    QTest::newRow("Windows device path") << names << "\\\\.\\COM10" << -1 << true;
}

void CommandChannelTest::portNames() {
    QFETCH(QStringList, names);
    QFETCH(QString, wanted);
    QFETCH(int, index);
    QFETCH(bool, path);
    QCOMPARE(FindPortIndex(names, wanted), index);
    QCOMPARE(IsDevicePath(wanted), path);
}

QTEST_GUILESS_MAIN(CommandChannelTest)
#include "tst_commandchannel.moc"
