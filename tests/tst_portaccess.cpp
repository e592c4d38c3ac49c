// Why a port did not open, through every serial backend, and what the connection panel says.
#include "support/TestSupport.h"

#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"

#include <QComboBox>
#include <QLabel>
#include <QtTest>

using Kind = OpenFailure::Kind;
Q_DECLARE_METATYPE(OpenFailure::Kind)

namespace {
const QString kFix = QStringLiteral("sudo usermod -aG dialout $USER");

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
    void virtualPortReportsWhy_data();
    void virtualPortReportsWhy();
    void compositeForwardsWhy();
    void systemBackendReportsWhy_data();
    void systemBackendReportsWhy();
    void panelExplainsPermission_data();
    void panelExplainsPermission();
    void searchExplainsPermissionOnce_data();
    void searchExplainsPermissionOnce();
};

void PortAccessTest::adviceText_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("mustContain"); // empty: no advice at all
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("permission, dialout")
        << Kind::Permission << "dialout"
        << QStringList{dev, "not in the group \"dialout\"", kFix, "log out and log in again"};
    QTest::newRow("permission, other group names the group")
        << Kind::Permission << "uucp"
        << QStringList{dev, "\"uucp\"", "sudo usermod -aG uucp $USER", "log out"};
    QTest::newRow("permission, group unknown") << Kind::Permission << "" << QStringList{dev, kFix};
    QTest::newRow("busy") << Kind::Busy << "" << QStringList{};
    QTest::newRow("not found") << Kind::NotFound << "" << QStringList{};
    QTest::newRow("other") << Kind::Other << "" << QStringList{};
    QTest::newRow("none") << Kind::None << "" << QStringList{};
}

void PortAccessTest::adviceText() {
    QFETCH(Kind, kind);
    QFETCH(QString, group);
    QFETCH(QStringList, mustContain);
    const QString text = openFailureText({kind, QStringLiteral("/dev/ttyUSB0"), group});
    QCOMPARE(text.isEmpty(), mustContain.isEmpty());
    for (const QString &part : mustContain)
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" missing in: ") + text));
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

void PortAccessTest::panelExplainsPermission_data() {
    QTest::addColumn<bool>("reconnect"); // ConnectPB instead of choosing the row
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("advised");
    QTest::addColumn<QString>("connected");
    for (bool reconnect : {false, true}) {
        const char *how = reconnect ? "reconnect" : "choose row";
        QTest::addRow("%s, no permission", how)
            << reconnect << int(Setup::NoPermission) << true << "False";
        QTest::addRow("%s, busy: quiet", how) << reconnect << int(Setup::Busy) << false << "False";
        QTest::addRow("%s, fine", how) << reconnect << int(Setup::Fine) << false << "True";
    }
}

void PortAccessTest::panelExplainsPermission() {
    QFETCH(bool, reconnect);
    QFETCH(int, setup);
    QFETCH(bool, advised);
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
    if (advised) {
        QCOMPARE(rig.dialogs->messages.size(), 1);
        QCOMPARE(rig.dialogs->messages.first(),
                 openFailureText({Kind::Permission, QStringLiteral("ttyV1"), "dialout"}));
        QVERIFY(rig.dialogs->messages.first().contains(kFix));
    } else {
        QVERIFY(rig.dialogs->messages.isEmpty());
    }
}

void PortAccessTest::searchExplainsPermissionOnce_data() {
    // Devices in port order: "gen" the generator, "foreign" another device that answers,
    // "denied" a generator this user may not open, "busy" one in use elsewhere.
    QTest::addColumn<QStringList>("devices");
    // Message boxes in order: "none" the no-generator message, "advice N" the permission advice
    // for ttyVN.
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("denied generator first")
        << QStringList{"denied", "foreign"} << QStringList{"none", "advice 0"};
    QTest::newRow("several denied: the first, once")
        << QStringList{"foreign", "denied", "denied", "busy"} << QStringList{"none", "advice 1"};
    // Choosing the last row explains its refusal itself; the search does not say it again.
    QTest::newRow("denied last row")
        << QStringList{"denied", "foreign", "denied"} << QStringList{"advice 2", "none"};
    QTest::newRow("busy only: no advice") << QStringList{"busy", "foreign"} << QStringList{"none"};
    QTest::newRow("generator found past a denied port")
        << QStringList{"denied", "gen"} << QStringList{};
    QTest::newRow("no port") << QStringList{} << QStringList{"none"};
}

void PortAccessTest::searchExplainsPermissionOnce() {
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
        if (m == QLatin1String("none"))
            expected << QStringLiteral("No HXT-2416 Connected - Check Connections and Power, "
                                       "then Restart this Program");
        else
            expected << openFailureText(
                {Kind::Permission, QStringLiteral("ttyV") + m.back(), QStringLiteral("dialout")});
    }
    QCOMPARE(rig.dialogs->messages, expected);
    QCOMPARE(rig.window->Authorized, messages.isEmpty());
}

QTEST_MAIN(PortAccessTest)
#include "tst_portaccess.moc"
