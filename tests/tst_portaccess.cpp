// Why a port did not open, through every serial backend, and what the connection panel says: a
// permission fault with the group to join, a port another program holds with that program.
#include "support/PtySupport.h"
#include "support/TestSupport.h"

#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"
#include "sim/PtyGenerator.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

using Kind = OpenFailure::Kind;
Q_DECLARE_METATYPE(OpenFailure::Kind)

namespace {
const QString kFix = QStringLiteral("sudo usermod -aG dialout $USER");

PortHolder holder(qint64 pid, const QString &name = {}) {
    PortHolder h;
    h.pid = pid;
    h.name = name;
    return h;
}

// A process id that surely belongs to no process: a child that has ended and been reaped.
qint64 endedPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

QString ownName() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                          : QString();
}

enum class Setup { Fine, NoPermission, Busy, Unplugged };

// One generator behind ttyV0 and a second device behind ttyV1, prepared as the row asks.
void prepare(VirtualSerialPort &p, Setup setup) {
    p.addDevice(QStringLiteral("ttyV0"));
    p.addDevice(QStringLiteral("ttyV1"));
    VirtualSerialPort::Device &d = p.device(1);
    d.permitted = setup != Setup::NoPermission;
    d.opens = setup != Setup::Busy;
}
} // namespace

class PortAccessTest : public QObject {
    Q_OBJECT
private slots:
    void adviceText_data();
    void adviceText();
    void diagnosis_data();
    void diagnosis();
    void lockFileContents_data();
    void lockFileContents();
    void lockFileHolder_data();
    void lockFileHolder();
    void lockedPseudoTerminal_data();
    void lockedPseudoTerminal();
    void virtualPortReportsWhy_data();
    void virtualPortReportsWhy();
    void compositeForwardsWhy();
    void systemBackendReportsWhy_data();
    void systemBackendReportsWhy();
    void panelExplainsRefusal_data();
    void panelExplainsRefusal();
    void searchExplainsRefusalOnce_data();
    void searchExplainsRefusalOnce();
};

void PortAccessTest::adviceText_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<qint64>("pid"); // of the program the lock file names
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("mustContain"); // empty: no advice at all
    QTest::addColumn<QStringList>("mustNotContain");
    QTest::addColumn<QString>("reason"); // the command-line tool's words
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    const QStringList noGroupAdvice{"usermod", "not in the group", "Permission"};
    QTest::newRow("permission, dialout")
        << Kind::Permission << "dialout" << qint64(0) << ""
        << QStringList{dev, "not in the group \"dialout\"", kFix, "log out and log in again"}
        << QStringList{} << "";
    QTest::newRow("permission, other group names the group")
        << Kind::Permission << "uucp" << qint64(0) << ""
        << QStringList{dev, "\"uucp\"", "sudo usermod -aG uucp $USER", "log out"} << QStringList{}
        << "";
    QTest::newRow("permission, group unknown") << Kind::Permission << "" << qint64(0) << ""
                                               << QStringList{dev, kFix} << QStringList{} << "";
    // Joining one of these would give far more than a serial port: never advised.
    for (const char *group : {"root", "tty", "wheel", "disk"}) {
        QTest::addRow("permission, group %s: no advice to join it", group)
            << Kind::Permission << group << qint64(0) << ""
            << QStringList{dev, QStringLiteral("\"%1\"").arg(group), "not meant for user accounts",
                           "administrator", "\"dialout\""}
            << QStringList{"usermod", "not in the group"} << "";
    }
    QTest::newRow("busy, the lock names the program")
        << Kind::Busy << "root" << qint64(812) << "minicom"
        << QStringList{"The serial port " + dev +
                           " is in use by another program (minicom, process 812).",
                       "Close that program"}
        << noGroupAdvice << "the device is in use by another program (minicom, process 812)";
    QTest::newRow("busy, the program's name unreadable")
        << Kind::Busy << "" << qint64(812) << ""
        << QStringList{"in use by another program (process 812)."} << noGroupAdvice
        << "the device is in use by another program (process 812)";
    QTest::newRow("busy, a name that looks like a placeholder")
        << Kind::Busy << "" << qint64(812) << "%2%1"
        << QStringList{"in use by another program (%2%1, process 812)."} << noGroupAdvice
        << "the device is in use by another program (%2%1, process 812)";
    QTest::newRow("busy, no lock file")
        << Kind::Busy << "" << qint64(0) << ""
        << QStringList{"The serial port " + dev + " is in use by another program.\n"}
        << noGroupAdvice << "the device is in use by another program";
    QTest::newRow("not found") << Kind::NotFound << "" << qint64(0) << "" << QStringList{}
                               << QStringList{} << "";
    QTest::newRow("other") << Kind::Other << "" << qint64(0) << "" << QStringList{} << QStringList{}
                           << "";
    QTest::newRow("none") << Kind::None << "" << qint64(0) << "" << QStringList{} << QStringList{}
                          << "";
}

void PortAccessTest::adviceText() {
    QFETCH(Kind, kind);
    QFETCH(QString, group);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    QFETCH(QStringList, mustContain);
    QFETCH(QStringList, mustNotContain);
    QFETCH(QString, reason);
    OpenFailure failure{kind, QStringLiteral("/dev/ttyUSB0"), group, holder(pid, program)};
    const QString text = openFailureText(failure);
    QCOMPARE(text.isEmpty(), mustContain.isEmpty());
    for (const QString &part : mustContain)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" missing in: ") + text));
    for (const QString &part : mustNotContain)
        QVERIFY2(!text.contains(part), qPrintable(part + QStringLiteral(" found in: ") + text));
    QCOMPARE(openFailureReason(failure), reason);
}

void PortAccessTest::diagnosis_data() {
    QTest::addColumn<Kind>("reported"); // as the serial library's error reads
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<qint64>("lockPid"); // a live program named by the lock file; 0: none
    QTest::addColumn<QString>("stale");  // a lock file of an ended program
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("group"); // the group the advice names
    const QString lock = QStringLiteral("/var/lock/LCK..ttyUSB0");
    QTest::newRow("node closed to this user: permission")
        << Kind::Permission << false << qint64(0) << "" << Kind::Permission << "dialout";
    // The library reports another program's lock, and a device held for exclusive use (EBUSY),
    // as a permission error.
    QTest::newRow("permission error, node open to this user: busy")
        << Kind::Permission << true << qint64(0) << "" << Kind::Busy << "";
    QTest::newRow("permission error, lock of a live program")
        << Kind::Permission << true << qint64(812) << "" << Kind::Busy << "";
    QTest::newRow("lock of a live program and a node closed to this user")
        << Kind::Permission << false << qint64(812) << "" << Kind::Busy << "";
    QTest::newRow("lock of an ended program: not busy")
        << Kind::Permission << true << qint64(0) << lock << Kind::StaleLock << "";
    QTest::newRow("already open") << Kind::Busy << true << qint64(0) << "" << Kind::Busy << "";
    QTest::newRow("other error with a live lock")
        << Kind::Other << true << qint64(812) << "" << Kind::Busy << "";
    QTest::newRow("other error") << Kind::Other << true << qint64(0) << lock << Kind::Other << "";
    QTest::newRow("not found") << Kind::NotFound << false << qint64(812) << "" << Kind::NotFound
                               << "";
    QTest::newRow("opened") << Kind::None << true << qint64(812) << "" << Kind::None << "";
}

void PortAccessTest::diagnosis() {
    QFETCH(Kind, reported);
    QFETCH(bool, accessible);
    QFETCH(qint64, lockPid);
    QFETCH(QString, stale);
    QFETCH(Kind, kind);
    QFETCH(QString, group);
    OpenRefusal refusal;
    refusal.reported = reported;
    refusal.device = QStringLiteral("/dev/ttyUSB0");
    refusal.group = QStringLiteral("dialout");
    refusal.accessible = accessible;
    refusal.holder = holder(lockPid, lockPid ? QStringLiteral("minicom") : QString());
    refusal.holder.staleLock = stale;
    const OpenFailure failure = DiagnoseOpenFailure(refusal);
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.device, refusal.device);
    QCOMPARE(failure.group, group);
    QCOMPARE(failure.holder.pid, kind == Kind::Busy ? lockPid : qint64(0));
    QCOMPARE(failure.holder.staleLock, kind == Kind::StaleLock ? stale : QString());
}

void PortAccessTest::lockFileContents_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("name");
    QTest::newRow("UUCP, padded") << QByteArray("       812\n") << qint64(812) << "";
    QTest::newRow("UUCP with program and user")
        << QByteArray("       812 minicom alice\n") << qint64(812) << "minicom";
    QTest::newRow("QLockFile") << QByteArray("812\nhxt2416-desktop\nvm\n3d1219c7\n") << qint64(812)
                               << "hxt2416-desktop";
    qint32 binary = 812;
    QTest::newRow("binary") << QByteArray(reinterpret_cast<const char *>(&binary), 4) << qint64(812)
                            << "";
    QTest::newRow("empty") << QByteArray() << qint64(0) << "";
    QTest::newRow("not a number") << QByteArray("minicom\n") << qint64(0) << "";
    QTest::newRow("zero") << QByteArray("0\n") << qint64(0) << "";
    QTest::newRow("negative") << QByteArray("-5\n") << qint64(0) << "";
}

void PortAccessTest::lockFileContents() {
    QFETCH(QByteArray, contents);
    QFETCH(qint64, pid);
    QFETCH(QString, name);
    const PortHolder h = ParseLockFile(contents);
    QCOMPARE(h.pid, pid);
    QCOMPARE(h.name, name);
}

void PortAccessTest::lockFileHolder_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lockName");
    QTest::addColumn<QString>("contents"); // SELF: this test's id; ENDED: an ended process's
    QTest::addColumn<bool>("held");        // by this test, named by the system
    QTest::addColumn<bool>("stale");
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("UUCP lock of a live process") << usb << "LCK..ttyUSB0"
                                                 << "      SELF\n"
                                                 << true << false;
    QTest::newRow("QLockFile lock: the system's name wins") << usb << "LCK..ttyUSB0"
                                                            << "SELF\nsomething-else\nvm\n"
                                                            << true << false;
    QTest::newRow("pseudo-terminal") << "/dev/pts/3"
                                     << "LCK..pts_3"
                                     << "SELF\n"
                                     << true << false;
    QTest::newRow("by the last part of the path") << "/dev/serial/by-id/usb-FTDI"
                                                  << "LCK..usb-FTDI"
                                                  << "SELF\n"
                                                  << true << false;
    QTest::newRow("an ended process: not busy") << usb << "LCK..ttyUSB0"
                                                << "      ENDED\n"
                                                << false << true;
    QTest::newRow("unreadable contents") << usb << "LCK..ttyUSB0"
                                         << "???" << false << true;
    QTest::newRow("another device's lock") << "/dev/ttyUSB1"
                                           << "LCK..ttyUSB0"
                                           << "SELF\n"
                                           << false << false;
    QTest::newRow("no lock") << usb << ""
                             << "" << false << false;
}

void PortAccessTest::lockFileHolder() {
    QFETCH(QString, device);
    QFETCH(QString, lockName);
    QFETCH(QString, contents);
    QFETCH(bool, held);
    QFETCH(bool, stale);
    QTemporaryDir empty, locks;
    contents.replace(QStringLiteral("SELF"), QString::number(QCoreApplication::applicationPid()));
    contents.replace(QStringLiteral("ENDED"), QString::number(endedPid()));
    if (!lockName.isEmpty())
        writeFile(locks.filePath(lockName), contents.toLatin1());

    const PortHolder h = FindPortHolder(device, {empty.path(), locks.path()});
    QCOMPARE(h.pid, held ? QCoreApplication::applicationPid() : qint64(0));
    QCOMPARE(h.name, held ? ownName() : QString());
    QCOMPARE(h.staleLock, stale ? locks.filePath(lockName) : QString());
}

void PortAccessTest::lockedPseudoTerminal_data() {
    QTest::addColumn<QString>("contents"); // of the lock file; SELF and ENDED as above
    QTest::addColumn<bool>("opens");
    // QLockFile's form, with the program's name as the system gives it: the library honours it.
    QTest::newRow("held by a live program") << "SELF\nNAME\nHOST\n" << false;
    // The library takes such locks over; they never make a port busy.
    QTest::newRow("left by an ended program") << "ENDED\nNAME\nHOST\n" << true;
    QTest::newRow("UUCP lock left by an ended program") << "     ENDED\n" << true;
}

// The real serial library against a pseudo-terminal whose lock file sits where the library
// looks: its permission error becomes the program that holds the port.
void PortAccessTest::lockedPseudoTerminal() {
    QFETCH(QString, contents);
    QFETCH(bool, opens);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    SerialLockFile lock(pty.slavePath());
    if (!lock.isValid())
        QSKIP("the lock folder cannot be written here");
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    contents.replace(QStringLiteral("SELF"), QString::number(QCoreApplication::applicationPid()));
    contents.replace(QStringLiteral("ENDED"), QString::number(endedPid()));
    contents.replace(QStringLiteral("NAME"), self);
    contents.replace(QStringLiteral("HOST"), QSysInfo::machineHostName());
    QVERIFY(lock.write(contents.toLatin1()));

    QtSerialPortBackend port({pty.slavePath()});
    QCOMPARE(port.portNames(), QStringList{pty.slavePath()});
    port.selectPort(0);
    QCOMPARE(port.open(), opens);
    const OpenFailure failure = port.lastOpenFailure();
    if (opens) {
        QCOMPARE(failure.kind, Kind::None);
        port.close();
        return;
    }
    QCOMPARE(failure.kind, Kind::Busy);
    QCOMPARE(failure.device, pty.slavePath());
    QCOMPARE(failure.holder.pid, QCoreApplication::applicationPid());
    const QString text = openFailureText(failure);
    QVERIFY2(text.contains(QStringLiteral("is in use by another program (%1, process %2)")
                               .arg(ownName())
                               .arg(QCoreApplication::applicationPid())),
             qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("usermod")), qPrintable(text));

    // Once the other program lets go, the port opens.
    lock.remove();
    QVERIFY(port.open());
    port.close();
}

void PortAccessTest::virtualPortReportsWhy_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("device");
    QTest::newRow("fine") << int(Setup::Fine) << true << Kind::None << QString();
    QTest::newRow("no permission")
        << int(Setup::NoPermission) << false << Kind::Permission << "ttyV1";
    QTest::newRow("busy") << int(Setup::Busy) << false << Kind::Busy << "ttyV1";
    QTest::newRow("unplugged after listing")
        << int(Setup::Unplugged) << false << Kind::NotFound << "ttyV1";
}

void PortAccessTest::virtualPortReportsWhy() {
    QFETCH(int, setup);
    QFETCH(bool, opens);
    QFETCH(Kind, kind);
    QFETCH(QString, device);
    VirtualSerialPort port;
    prepare(port, Setup(setup));
    // A failure first, so that a later success must also clear what was reported.
    port.selectPort(-1);
    QVERIFY(!port.open());
    QCOMPARE(port.lastOpenFailure().kind, Kind::NotFound);
    port.selectPort(1);
    if (Setup(setup) == Setup::Unplugged)
        port.unplug(1); // after the row was chosen, before it opens
    QCOMPARE(port.open(), opens);
    QCOMPARE(port.lastOpenFailure().kind, kind);
    QCOMPARE(port.lastOpenFailure().device, device);
}

void PortAccessTest::compositeForwardsWhy() {
    CompositeSerialPort composite;
    auto first = std::make_unique<VirtualSerialPort>();
    first->addDevice(QStringLiteral("ttyA"));
    auto second = std::make_unique<VirtualSerialPort>();
    second->addDevice(QStringLiteral("ttyB"));
    second->device(0).permitted = false;
    composite.addBackend(std::move(first));
    composite.addBackend(std::move(second));
    QCOMPARE(composite.portNames().size(), 2);

    composite.selectPort(1);
    QVERIFY(!composite.open());
    QCOMPARE(composite.lastOpenFailure().kind, Kind::Permission);
    QCOMPARE(composite.lastOpenFailure().device, QStringLiteral("ttyB"));
    composite.selectPort(0);
    QVERIFY(composite.open());
    QCOMPARE(composite.lastOpenFailure().kind, Kind::None);
    composite.selectPort(2); // past the list: no backend behind it
    QVERIFY(!composite.open());
    QCOMPARE(composite.lastOpenFailure().kind, Kind::NotFound);
}

void PortAccessTest::systemBackendReportsWhy_data() {
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("no error") << QSerialPort::NoError << Kind::None;
    QTest::newRow("not found") << QSerialPort::DeviceNotFoundError << Kind::NotFound;
    QTest::newRow("already open") << QSerialPort::OpenError << Kind::Busy;
    QTest::newRow("resource") << QSerialPort::ResourceError << Kind::Other;
#if defined(Q_OS_LINUX)
    QTest::newRow("permission") << QSerialPort::PermissionError << Kind::Permission;
#elif defined(Q_OS_WIN)
    QTest::newRow("permission") << QSerialPort::PermissionError << Kind::Busy;
#endif
}

void PortAccessTest::systemBackendReportsWhy() {
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(Kind, kind);
    QCOMPARE(QtSerialPortBackend::classifyOpenError(error), kind);
}

void PortAccessTest::panelExplainsRefusal_data() {
    QTest::addColumn<bool>("reconnect"); // ConnectPB instead of choosing the row
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("advice"); // "permission", "busy" or none
    QTest::addColumn<QString>("connected");
    for (bool reconnect : {false, true}) {
        const char *how = reconnect ? "reconnect" : "choose row";
        QTest::addRow("%s, no permission", how)
            << reconnect << int(Setup::NoPermission) << "permission"
            << "False";
        QTest::addRow("%s, busy", how) << reconnect << int(Setup::Busy) << "busy"
                                       << "False";
        QTest::addRow("%s, fine", how) << reconnect << int(Setup::Fine) << ""
                                       << "True";
    }
}

void PortAccessTest::panelExplainsRefusal() {
    QFETCH(bool, reconnect);
    QFETCH(int, setup);
    QFETCH(QString, advice);
    QFETCH(QString, connected);
    Rig rig([setup](VirtualSerialPort &p) { prepare(p, Setup(setup)); });
    rig.open();
    Window1 &w = *rig.window;
    QVERIFY(w.Authorized);
    QVERIFY(rig.dialogs->messages.isEmpty());
    const int opensBefore = rig.ports->openCount();

    if (reconnect) {
        const QSignalBlocker quiet(w.PortPopup);
        w.PortPopup->setCurrentIndex(1);
        w.ConnectPB_Action();
    } else {
        w.PortPopup->setCurrentIndex(1);
    }

    QCOMPARE(w.Connected_Text->text(), connected);
    QCOMPARE(rig.ports->openCount() - opensBefore, connected == QLatin1String("True") ? 1 : 0);
    // The gate keeps the generator that was checked last.
    QVERIFY(w.Authorized);
    if (advice == QLatin1String("permission")) {
        QCOMPARE(rig.dialogs->messages,
                 QStringList{openFailureText({Kind::Permission, "ttyV1", "dialout", {}})});
        QVERIFY(rig.dialogs->messages.first().contains(kFix));
    } else if (advice == QLatin1String("busy")) {
        QCOMPARE(rig.dialogs->messages,
                 QStringList{openFailureText({Kind::Busy, "ttyV1", {}, {}})});
        QVERIFY(rig.dialogs->messages.first().contains(QLatin1String("in use by another program")));
    } else {
        QVERIFY(rig.dialogs->messages.isEmpty());
    }
}

void PortAccessTest::searchExplainsRefusalOnce_data() {
    // Devices in port order: "gen" the generator, "foreign" another device that answers,
    // "denied" a generator this user may not open, "busy" one in use elsewhere.
    QTest::addColumn<QStringList>("devices");
    // Message boxes in order: "none" the no-generator message, "advice N" the permission advice
    // for ttyVN, "busy N" the in-use message for ttyVN.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("denied generator first")
        << QStringList{"denied", "foreign"} << QStringList{"none", "advice 0"};
    QTest::newRow("several denied: the first, once")
        << QStringList{"foreign", "denied", "denied", "busy"} << QStringList{"none", "advice 1"};
    // The search ends on the last row; its refusal is not told before the search's own word.
    QTest::newRow("denied last row")
        << QStringList{"denied", "foreign", "denied"} << QStringList{"none", "advice 0"};
    QTest::newRow("busy only") << QStringList{"busy", "foreign"} << QStringList{"none", "busy 0"};
    QTest::newRow("busy before denied: the permission")
        << QStringList{"busy", "busy", "denied"} << QStringList{"none", "advice 2"};
    QTest::newRow("generator found past a denied and a busy port")
        << QStringList{"denied", "busy", "gen"} << QStringList{};
    QTest::newRow("no port") << QStringList{} << QStringList{"none"};
}

void PortAccessTest::searchExplainsRefusalOnce() {
    QFETCH(QStringList, devices);
    QFETCH(QStringList, messages);
    Rig rig([&](VirtualSerialPort &p) {
        for (int i = 0; i < devices.size(); ++i) {
            const QString &d = devices[i];
            p.addDevice(QStringLiteral("ttyV%1").arg(i), d == QLatin1String("foreign")
                                                             ? VirtualHxt::Persona::Foreign
                                                             : VirtualHxt::Persona::Generator);
            p.device(i).permitted = d != QLatin1String("denied");
            p.device(i).opens = d != QLatin1String("busy");
        }
    });
    rig.open();

    QStringList expected;
    for (const QString &m : messages) {
        const QString device = QStringLiteral("ttyV") + m.back();
        if (m == QLatin1String("none"))
            expected << QStringLiteral("No HXT-2416 Connected - Check Connections and Power, "
                                       "then Restart this Program");
        else if (m.startsWith(QLatin1String("busy")))
            expected << openFailureText({Kind::Busy, device, {}, {}});
        else
            expected << openFailureText({Kind::Permission, device, QStringLiteral("dialout"), {}});
    }
    QCOMPARE(rig.dialogs->messages, expected);
    QCOMPARE(rig.window->Authorized, messages.isEmpty());
}

QTEST_MAIN(PortAccessTest)
#include "tst_portaccess.moc"
