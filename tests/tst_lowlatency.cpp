// The USB adapter's own delay: the low-latency request on the open port, its undoing at close,
// and the adapter's latency timer as the traffic log shows it.
#include "app/TrafficLogWindow.h"
#include "platform/LowLatency.h"
#include "platform/QtSerialPortBackend.h"
#include "session/TrafficLog.h"
#include "sim/PtyGenerator.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace {

// What the driver says to the two requests, and what it was asked.
struct FakeDriver {
    bool hasSerialSettings = true;
    bool takesChanges = true;
    int flags = 0;
    QStringList calls; // "get" or "set <flags>", in order
    bool fdWasOpen = true;

    LowLatencyMode::Ioctl ioctl() {
        return [this](int fd, unsigned long request, void *arg) -> int {
#ifdef Q_OS_LINUX
            fdWasOpen = fdWasOpen && ::fcntl(fd, F_GETFD) != -1;
            auto *serial = static_cast<serial_struct *>(arg);
            if (request == TIOCGSERIAL) {
                calls << QStringLiteral("get");
                if (!hasSerialSettings) {
                    errno = ENOTTY;
                    return -1;
                }
                *serial = serial_struct{};
                serial->flags = flags;
                return 0;
            }
            if (request == TIOCSSERIAL) {
                calls << QStringLiteral("set %1").arg(serial->flags);
                if (!takesChanges) {
                    errno = EPERM;
                    return -1;
                }
                flags = serial->flags;
                return 0;
            }
#else
            Q_UNUSED(fd);
            Q_UNUSED(request);
            Q_UNUSED(arg);
#endif
            errno = EINVAL;
            return -1;
        };
    }
};

// Sends "ver?" CR on the open backend and waits for the generator's answer.
QByteArray askVersion(QtSerialPortBackend &port) {
    port.setBaudRate(115200); // the generator's rate; it takes nothing at another
    if (!port.write(QByteArrayLiteral("ver?\r")))
        return {};
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    while (!reply.endsWith("OK\r\n") && t.elapsed() < 5000) {
        QTest::qWait(5);
        reply += port.read(1024);
    }
    return reply;
}

ExchangeRecord entry(const QString &port) {
    ExchangeRecord r;
    r.time = QDateTime::currentDateTime();
    r.port = port;
    r.word = QStringLiteral("CB75");
    r.reply = QByteArrayLiteral("OK\r\n");
    r.outcome = ExchangeOutcome::Ok;
    return r;
}

} // namespace

class LowLatencyTest : public QObject {
    Q_OBJECT
private slots:
    void requestOnOpenAndClose_data();
    void requestOnOpenAndClose();
    void realRequestOnPtyIsHarmless();
    void latencyTimer_data();
    void latencyTimer();
    void trafficLogShowsTimer();
};

void LowLatencyTest::requestOnOpenAndClose_data() {
#ifdef Q_OS_LINUX
    QTest::addColumn<bool>("hasSerialSettings");
    QTest::addColumn<bool>("takesChanges");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("onOpen");
    QTest::addColumn<bool>("lowLatency");
    QTest::addColumn<QStringList>("onClose");
    const int other = ASYNC_SKIP_TEST; // a flag of someone else's that must survive
    const int low = ASYNC_LOW_LATENCY;
    QTest::newRow("driver takes it, restored at close")
        << true << true << other << QStringList{"get", QStringLiteral("set %1").arg(other | low)}
        << true << QStringList{"get", QStringLiteral("set %1").arg(other)};
    QTest::newRow("already set by someone else: left alone")
        << true << true << (other | low) << QStringList{"get"} << true << QStringList{};
    QTest::newRow("no serial settings (pseudo-terminal, CP210x)")
        << false << true << 0 << QStringList{"get"} << false << QStringList{};
    QTest::newRow("driver refuses the change")
        << true << false << 0 << QStringList{"get", QStringLiteral("set %1").arg(low)} << false
        << QStringList{};
#endif
}

void LowLatencyTest::requestOnOpenAndClose() {
#ifndef Q_OS_LINUX
    QSKIP("the low-latency flag is a Linux setting");
#else
    QFETCH(bool, hasSerialSettings);
    QFETCH(bool, takesChanges);
    QFETCH(int, flags);
    QFETCH(QStringList, onOpen);
    QFETCH(bool, lowLatency);
    QFETCH(QStringList, onClose);
    PtyGenerator pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    FakeDriver driver;
    driver.hasSerialSettings = hasSerialSettings;
    driver.takesChanges = takesChanges;
    driver.flags = flags;
    QtSerialPortBackend port(QStringList{pty.slavePath()});
    port.setLowLatencyMode(LowLatencyMode(driver.ioctl()));
    port.portNames();
    port.selectPort(0);
    QVERIFY(port.open());
    QCOMPARE(driver.calls, onOpen);
    QCOMPARE(port.isLowLatency(), lowLatency);
    // Whatever the driver said, the port works.
    QVERIFY(askVersion(port).endsWith("OK\r\n"));

    driver.calls.clear();
    port.close();
    QCOMPARE(driver.calls, onClose);
    QVERIFY(driver.fdWasOpen); // never asked on a closed (or reused) descriptor
    QVERIFY(!port.isLowLatency());
    if (lowLatency && !onClose.isEmpty())
        QCOMPARE(driver.flags, flags);

    // A port dropped without close() is restored as well.
    driver.calls.clear();
    driver.flags = flags;
    {
        QtSerialPortBackend again(QStringList{pty.slavePath()});
        again.setLowLatencyMode(LowLatencyMode(driver.ioctl()));
        again.portNames();
        again.selectPort(0);
        QVERIFY(again.open());
    }
    QCOMPARE(driver.calls, onOpen + onClose);
#endif
}

void LowLatencyTest::realRequestOnPtyIsHarmless() {
#ifndef Q_OS_LINUX
    QSKIP("pseudo-terminals of this kind are a Linux device");
#else
    PtyGenerator pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    QtSerialPortBackend port(QStringList{pty.slavePath()});
    port.portNames();
    port.selectPort(0);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(port.open());
        QVERIFY(!port.isLowLatency()); // a pseudo-terminal has no such setting
        QCOMPARE(askVersion(port), QByteArray("HXT-2416 v4.72\r\nOK\r\n"));
        port.close();
        QVERIFY(!port.isOpen());
    }
#endif
}

void LowLatencyTest::latencyTimer_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("content"); // of ttyUSB0's latency_timer; empty: no file
    QTest::addColumn<int>("ms");
    QTest::newRow("default FTDI") << "ttyUSB0" << QByteArray("16\n") << 16;
    QTest::newRow("low latency") << "ttyUSB0" << QByteArray("1\n") << 1;
    QTest::newRow("device path") << "/dev/ttyUSB0" << QByteArray("16\n") << 16;
    QTest::newRow("no timer (CP210x, ACM)") << "ttyUSB0" << QByteArray() << -1;
    QTest::newRow("not a number") << "ttyUSB0" << QByteArray("fast\n") << -1;
    QTest::newRow("other port") << "ttyUSB1" << QByteArray("16\n") << -1;
    QTest::newRow("virtual port") << "HXT-2416 (virtual)" << QByteArray("16\n") << -1;
    QTest::newRow("no climbing out") << ".." << QByteArray("16\n") << -1;
}

void LowLatencyTest::latencyTimer() {
    QFETCH(QString, port);
    QFETCH(QByteArray, content);
    QFETCH(int, ms);
    QTemporaryDir sys;
    const QString dir = sys.filePath(QStringLiteral("bus/usb-serial/devices/ttyUSB0"));
    QVERIFY(QDir().mkpath(dir));
    if (!content.isEmpty()) {
        QFile f(dir + QStringLiteral("/latency_timer"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // "..": the devices folder itself, with a file of that name planted where it would look.
    QFile planted(sys.filePath(QStringLiteral("bus/usb-serial/latency_timer")));
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("16\n");
    planted.close();
    QCOMPARE(UsbLatencyTimerMs(port, sys.path()), ms);
}

void LowLatencyTest::trafficLogShowsTimer() {
    TrafficLogModel log;
    FakeDialogs dialogs;
    TrafficLogWindow win(&log, &dialogs);
    int reads = 0;
    win.setLatencySource([&reads](const QString &port) {
        ++reads;
        return port == QLatin1String("ttyUSB0") ? 16 : port == QLatin1String("ttyUSB1") ? 1 : -1;
    });
    win.show();
    QVERIFY(win.portInfo()->isHidden()); // no entry, no port

    log.append(entry(QStringLiteral("ttyUSB0")));
    win.batcher()->flush();
    QVERIFY(!win.portInfo()->isHidden());
    QVERIFY(win.portInfo()->text().startsWith(QStringLiteral("ttyUSB0: ")));
    QVERIFY(win.portInfo()->text().contains(QStringLiteral("16 ms")));

    // Read again only when the port changes, not with every batch.
    const int before = reads;
    for (int i = 0; i < 3; ++i) {
        log.append(entry(QStringLiteral("ttyUSB0")));
        win.batcher()->flush();
    }
    QCOMPARE(reads, before);

    log.append(entry(QStringLiteral("ttyUSB1")));
    win.batcher()->flush();
    QVERIFY(win.portInfo()->text().contains(QStringLiteral("1 ms")));
    log.append(entry(QStringLiteral("HXT-2416 (virtual)")));
    win.batcher()->flush();
    QVERIFY(win.portInfo()->isHidden());
}

QTEST_MAIN(LowLatencyTest)
#include "tst_lowlatency.moc"
