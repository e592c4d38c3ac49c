// Plug and play: the port popup follows the system's port list, and a generator whose adapter
// was pulled comes back by itself when the same adapter reappears.
#include "platform/CompositeSerialPort.h"
#include "platform/QtSerialPortBackend.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"
#include "session/PortIdentityRules.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

Q_DECLARE_METATYPE(PortIdentity)

namespace {

using Ports = QList<PortIdentity>;

PortIdentity port(const QString &name, const QString &description = {}, const QString &serial = {},
                  quint16 vid = 0, quint16 pid = 0, const QString &location = {}) {
    return PortIdentity{name, location, description, serial, vid, pid};
}

// Runs a port script on the virtual ports: "unplug:i", "replug:i", "replugAs:i:name".
void runScript(VirtualSerialPort &ports, const QStringList &steps) {
    for (const QString &step : steps) {
        const QStringList f = step.split(QLatin1Char(':'));
        const int i = f.value(1).toInt();
        if (f.at(0) == QLatin1String("unplug"))
            ports.unplug(i);
        else if (f.at(0) == QLatin1String("replug"))
            ports.replug(i);
        else if (f.at(0) == QLatin1String("replugAs"))
            ports.replugAs(i, f.value(2));
        else
            QTest::qFail(qPrintable(QStringLiteral("bad step ") + step), __FILE__, __LINE__);
    }
}

QString selectedRow(const QComboBox *popup) {
    return popup->currentIndex() < 0 ? QString() : popup->currentText();
}

QStringList allWords(const Rig &rig) {
    QStringList words;
    for (int i = 0; i < rig.ports->deviceCount(); ++i)
        words += rig.words(i);
    return words;
}

void clearTranscripts(Rig &rig) {
    for (int i = 0; i < rig.ports->deviceCount(); ++i)
        rig.ports->device(i).hxt->clearTranscript();
}

// Counts how often the reply area is set to a given text.
struct TextCounter {
    TextCounter(QTextEdit *edit, QString text) {
        QObject::connect(edit, &QTextEdit::textChanged, edit, [this, edit, text] {
            if (edit->toPlainText() == text)
                ++count;
        });
    }
    int count = 0;
};

// Virtual ports whose list stamp the test sets, counting the listings.
class StampedPorts : public VirtualSerialPort {
public:
    QByteArray stamp;
    int listings = 0;
    QList<PortIdentity> portIdentities() override {
        ++listings;
        return VirtualSerialPort::portIdentities();
    }
    QByteArray portListStamp() override { return stamp; }
};

} // namespace

class PortWatchTest : public QObject {
    Q_OBJECT
private slots:
    void rowText_data();
    void rowText();
    void identityKey_data();
    void identityKey();
    void findByKey_data();
    void findByKey();
    void compositeListsEveryBackendInOrder();

    void popupFollowsThePortList_data();
    void popupFollowsThePortList();
    void replugComesBackToTheSameBox_data();
    void replugComesBackToTheSameBox();
    void identicalAdaptersAreNeverReconnected();
    void flappingPortIsTriedOncePerInterval();
    void noCheckWhileASendWaits();
    void unchangedStampSkipsTheListing();
    void watchesOnTimerWhileActiveAndWhenThePopupOpens();
    void idReplyNamesTheBox();
};

void PortWatchTest::rowText_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<PortIdentity>("port");
    QTest::addColumn<QString>("row");
    QTest::newRow("name only") << 0 << port("ttyS0") << "0  ttyS0";
    QTest::newRow("description and serial")
        << 1 << port("ttyUSB0", "FT232R USB UART", "A9XK2L1", 0x0403, 0x6001)
        << "1  ttyUSB0  FT232R USB UART  A9XK2L1";
    QTest::newRow("description without serial")
        << 12 << port("ttyACM3", "USB Serial") << "12  ttyACM3  USB Serial";
    QTest::newRow("serial without description")
        << 2 << port("ttyUSB2", {}, "XY9") << "2  ttyUSB2  XY9";
}

void PortWatchTest::rowText() {
    QFETCH(int, index);
    QFETCH(PortIdentity, port);
    QFETCH(QString, row);
    QCOMPARE(PortRowText(index, port), row);
    // Readers take the index from the row's front, before the two spaces.
    QCOMPARE(row.section(QStringLiteral("  "), 0, 0).toInt(), index);
}

void PortWatchTest::identityKey_data() {
    QTest::addColumn<PortIdentity>("a");
    QTest::addColumn<PortIdentity>("b");
    QTest::addColumn<bool>("same");
    const PortIdentity ftdi = port("ttyUSB0", "FT232R USB UART", "A9XK2L1", 0x0403, 0x6001,
                                   QStringLiteral("/dev/ttyUSB0"));
    QTest::newRow("same adapter under another name")
        << ftdi
        << port("ttyUSB1", "FT232R USB UART", "A9XK2L1", 0x0403, 0x6001,
                QStringLiteral("/dev/ttyUSB1"))
        << true;
    QTest::newRow("another serial number")
        << ftdi << port("ttyUSB0", "FT232R USB UART", "A9XK2L2", 0x0403, 0x6001) << false;
    QTest::newRow("same serial, another product")
        << ftdi << port("ttyUSB0", "CP2102", "A9XK2L1", 0x10c4, 0xea60) << false;
    // Without a serial number two adapters of one model are alike: only the port tells.
    QTest::newRow("no serial, same ids, another name")
        << port("ttyUSB0", "CH340", {}, 0x1a86, 0x7523, QStringLiteral("/dev/ttyUSB0"))
        << port("ttyUSB1", "CH340", {}, 0x1a86, 0x7523, QStringLiteral("/dev/ttyUSB1")) << false;
    QTest::newRow("no serial, same port")
        << port("ttyUSB0", "CH340", {}, 0x1a86, 0x7523, QStringLiteral("/dev/ttyUSB0"))
        << port("ttyUSB0", "CH340", {}, 0x1a86, 0x7523, QStringLiteral("/dev/ttyUSB0")) << true;
    QTest::newRow("in-process ports by name") << port("ttyV0") << port("ttyV0") << true;
    QTest::newRow("in-process ports, other names") << port("ttyV0") << port("ttyV1") << false;
}

void PortWatchTest::identityKey() {
    QFETCH(PortIdentity, a);
    QFETCH(PortIdentity, b);
    QFETCH(bool, same);
    QVERIFY(!PortIdentityKey(a).isEmpty());
    QCOMPARE(PortIdentityKey(a) == PortIdentityKey(b), same);
}

void PortWatchTest::findByKey_data() {
    QTest::addColumn<Ports>("ports");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    const PortIdentity box = port("ttyUSB1", "FT232R USB UART", "A9XK2L1", 0x0403, 0x6001);
    const PortIdentity other = port("ttyUSB0", "FT232R USB UART", "B1", 0x0403, 0x6001);
    QTest::newRow("absent") << Ports{other} << -1 << 0;
    QTest::newRow("only one, second row") << Ports{other, box} << 1 << 1;
    QTest::newRow("two alike") << Ports{box, other, port("ttyUSB7", {}, "A9XK2L1", 0x0403, 0x6001)}
                               << -1 << 2;
    QTest::newRow("empty list") << Ports{} << -1 << 0;
}

void PortWatchTest::findByKey() {
    QFETCH(Ports, ports);
    QFETCH(int, index);
    QFETCH(int, count);
    const PortIdentity box = port("ttyUSB0", "FT232R USB UART", "A9XK2L1", 0x0403, 0x6001);
    const PortMatch match = FindPortByKey(ports, PortIdentityKey(box));
    QCOMPARE(match.index, index);
    QCOMPARE(match.count, count);
    QCOMPARE(FindPortByKey(ports, QString()).count, 0); // no remembered box matches nothing
}

void PortWatchTest::compositeListsEveryBackendInOrder() {
    CompositeSerialPort composite;
    auto first = std::make_unique<VirtualSerialPort>();
    auto second = std::make_unique<VirtualSerialPort>();
    VirtualSerialPort *a = first.get(), *b = second.get();
    a->addDevice(QStringLiteral("pts/3"));
    b->addDevice(QStringLiteral("ttyUSB0"));
    b->device(0).serialNumber = QStringLiteral("A9XK2L1");
    b->device(0).description = QStringLiteral("FT232R USB UART");
    b->addDevice(QStringLiteral("ttyUSB1"));
    composite.addBackend(std::move(first));
    composite.addBackend(std::move(second));

    b->unplug(0); // the second backend's list shrinks: later indices move up
    Ports ids = composite.portIdentities();
    QCOMPARE(ids.size(), 2);
    QCOMPARE(ids.at(0).name, QStringLiteral("pts/3"));
    QCOMPARE(ids.at(1).name, QStringLiteral("ttyUSB1"));

    b->replugAs(0, QStringLiteral("ttyUSB4"));
    ids = composite.portIdentities();
    QCOMPARE(ids.size(), 3);
    QCOMPARE(ids.at(1).name, QStringLiteral("ttyUSB4"));
    QCOMPARE(ids.at(1).serialNumber, QStringLiteral("A9XK2L1"));
    QCOMPARE(ids.at(1).description, QStringLiteral("FT232R USB UART"));
    QCOMPARE(composite.portNames(), QStringList({"pts/3", "ttyUSB4", "ttyUSB1"}));
    // The index of the listing opens that port, in the right backend.
    composite.selectPort(1);
    QVERIFY(composite.open());
    QCOMPARE(b->openIndex(), 0);
    QCOMPARE(a->openIndex(), -1);

    // A device path given by the user is its own name and location, present or not.
    const QString path = QStringLiteral("/nonexistent/hxt-port");
    QtSerialPortBackend given({path});
    const Ports one = given.portIdentities();
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.at(0).name, path);
    QCOMPARE(one.at(0).location, path);
    QCOMPARE(PortRowText(0, one.at(0)), QStringLiteral("0  ") + path);
    given.selectPort(0);
    QVERIFY(!given.open());
    // The system's own list: the names are those of the identities, in order.
    QtSerialPortBackend system;
    QStringList names;
    for (const PortIdentity &id : system.portIdentities())
        names << id.name;
    QCOMPARE(system.portNames(), names);
}

// Rows, selection and quiet: a changed list rebuilds the popup, keeps the selected port
// selected where it still is, sends nothing and runs no port change.
void PortWatchTest::popupFollowsThePortList_data() {
    QTest::addColumn<QStringList>("names");  // devices; ttyV* are generators, others silent
    QTest::addColumn<QStringList>("absent"); // device indices not plugged in at start
    QTest::addColumn<QStringList>("steps");  // what happens to the ports after start
    QTest::addColumn<QStringList>("rows");   // PortPopup afterwards
    QTest::addColumn<QString>("selected");   // its selected row; empty: none

    QTest::newRow("generator plugged in after start")
        << QStringList{"ttyV0"} << QStringList{"0"} << QStringList{"replug:0"}
        << QStringList{"0  ttyV0"} << QString();
    QTest::newRow("a port appears before the selected one")
        << QStringList{"ttyS0", "ttyV1"} << QStringList{"0"} << QStringList{"replug:0"}
        << QStringList{"0  ttyS0", "1  ttyV1"} << "1  ttyV1";
    QTest::newRow("a port after the selected one goes")
        << QStringList{"ttyV0", "ttyS1"} << QStringList{} << QStringList{"unplug:1"}
        << QStringList{"0  ttyV0"} << "0  ttyV0";
    QTest::newRow("every port goes") << QStringList{"ttyV0"} << QStringList{}
                                     << QStringList{"unplug:0"} << QStringList{"none"} << QString();
    QTest::newRow("another port comes back under another name")
        << QStringList{"ttyS0", "ttyV1"} << QStringList{}
        << QStringList{"unplug:0", "replugAs:0:ttyS9"} << QStringList{"0  ttyS9", "1  ttyV1"}
        << "1  ttyV1";
}

void PortWatchTest::popupFollowsThePortList() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(QString, selected);

    Rig rig([&](VirtualSerialPort &p) {
        for (int i = 0; i < names.size(); ++i) {
            p.addDevice(names.at(i), names.at(i).startsWith(QLatin1String("ttyV"))
                                         ? VirtualHxt::Persona::Generator
                                         : VirtualHxt::Persona::Silent);
            p.device(i).present = !absent.contains(QString::number(i));
        }
    });
    rig.open();
    Window1 &w = *rig.window;
    w.AutoReconnect_Action(false); // rows only here
    const QStringList messagesBefore = rig.dialogs->messages;
    const QString connectedBefore = w.Connected_Text->text();
    const int opensBefore = rig.ports->openCount();
    clearTranscripts(rig);

    runScript(*rig.ports, steps);
    w.CheckPorts();

    QCOMPARE(popupRows(w.PortPopup), rows);
    QCOMPARE(selectedRow(w.PortPopup), selected);
    QCOMPARE(w.SerialPortCount(), rows == QStringList{"none"} ? 0 : int(rows.size()));
    QCOMPARE(allWords(rig), QStringList());
    QCOMPARE(rig.ports->openCount(), opensBefore); // no port change ran
    QCOMPARE(rig.dialogs->messages, messagesBefore);
    const int generator = int(names.indexOf(QRegularExpression(QStringLiteral("ttyV.*"))));
    if (!steps.contains(QStringLiteral("unplug:%1").arg(generator)))
        QCOMPARE(w.Connected_Text->text(), connectedBefore);

    // Nothing changed since: nothing is rebuilt (the user's open popup would keep its rows).
    w.PortPopup->setItemText(0, QStringLiteral("marker"));
    w.CheckPorts();
    QCOMPARE(w.PortPopup->itemText(0), QStringLiteral("marker"));
}

// The generator's adapter is pulled and something comes back: only the same box is reopened,
// with one version check and a line in the reply area.
void PortWatchTest::replugComesBackToTheSameBox_data() {
    QTest::addColumn<QString>("serial"); // the generator adapter's serial number
    QTest::addColumn<bool>("autoOn");
    QTest::addColumn<QStringList>("steps");  // after the unplug of device 0
    QTest::addColumn<QStringList>("words0"); // on the generator
    QTest::addColumn<QStringList>("words1"); // on the other box
    QTest::addColumn<QString>("reply");      // the reply area afterwards

    const QString lost = kPortErrorText;
    QTest::newRow("same box, new name")
        << "A9XK2L1" << true << QStringList{"replugAs:0:ttyUSB1"} << QStringList{"ver?"}
        << QStringList{} << "Reconnected to FT232R USB UART A9XK2L1 on ttyUSB1";
    QTest::newRow("same box, same name")
        << "A9XK2L1" << true << QStringList{"replug:0"} << QStringList{"ver?"} << QStringList{}
        << "Reconnected to FT232R USB UART A9XK2L1 on ttyUSB0";
    QTest::newRow("another box appears")
        << "A9XK2L1" << true << QStringList{"replug:1"} << QStringList{} << QStringList{} << lost;
    QTest::newRow("switched off") << "A9XK2L1" << false << QStringList{"replugAs:0:ttyUSB1"}
                                  << QStringList{} << QStringList{} << lost;
    QTest::newRow("no serial number, new name")
        << QString() << true << QStringList{"replugAs:0:ttyUSB1"} << QStringList{} << QStringList{}
        << lost;
    QTest::newRow("no serial number, same name")
        << QString() << true << QStringList{"replug:0"} << QStringList{"ver?"} << QStringList{}
        << "Reconnected to FT232R USB UART on ttyUSB0";
}

void PortWatchTest::replugComesBackToTheSameBox() {
    QFETCH(QString, serial);
    QFETCH(bool, autoOn);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, words0);
    QFETCH(QStringList, words1);
    QFETCH(QString, reply);

    Rig rig([&](VirtualSerialPort &p) {
        p.addDevice(QStringLiteral("ttyUSB0"));
        p.device(0).description = QStringLiteral("FT232R USB UART");
        p.device(0).serialNumber = serial;
        p.device(0).vendorId = 0x0403;
        p.device(0).productId = 0x6001;
        // A second generator of the same model, not plugged in at start.
        p.addDevice(QStringLiteral("ttyUSB1"));
        p.device(1).description = QStringLiteral("FT232R USB UART");
        p.device(1).serialNumber = serial.isEmpty() ? QString() : QStringLiteral("B77Q0");
        p.device(1).vendorId = 0x0403;
        p.device(1).productId = 0x6001;
        p.device(1).present = false;
    });
    rig.open();
    Window1 &w = *rig.window;
    QVERIFY(w.Authorized);
    QCOMPARE(popupRows(w.PortPopup),
             QStringList{QStringLiteral("0  ttyUSB0  FT232R USB UART") +
                         (serial.isEmpty() ? QString() : QStringLiteral("  ") + serial)});
    // The switch is an item of the connection panel's context menu.
    QWidget *panel = w.PortPopup->parentWidget();
    QCOMPARE(panel->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction *item = nullptr;
    for (QAction *a : panel->actions())
        if (a->text() == QLatin1String("Reconnect Automatically After a Replug"))
            item = a;
    QVERIFY(item && item->isCheckable() && item->isChecked());
    item->setChecked(autoOn);
    QCOMPARE(w.autoReconnect(), autoOn);
    clearTranscripts(rig);
    TextCounter losses(w.RxText, kPortErrorText);

    rig.ports->unplug(0);
    QCOMPARE(losses.count, 1);
    QCOMPARE(w.Connected_Text->text(), QStringLiteral("False"));
    w.CheckPorts(); // the port has gone from the list
    QCOMPARE(popupRows(w.PortPopup), QStringList{"none"});
    runScript(*rig.ports, steps);
    w.CheckPorts();
    w.CheckPorts(); // a later look changes nothing more

    QCOMPARE(rig.words(0), words0);
    QCOMPARE(rig.words(1), words1);
    QCOMPARE(w.RxText->toPlainText(), reply);
    QCOMPARE(losses.count, 1);
    QVERIFY(rig.dialogs->messages.isEmpty());
    const bool back = !words0.isEmpty();
    QCOMPARE(w.portLost(), !back);
    QCOMPARE(w.Connected_Text->text(), back ? QStringLiteral("True") : QStringLiteral("False"));
    if (back) {
        QCOMPARE(selectedRow(w.PortPopup), popupRows(w.PortPopup).at(w.PortPopup->currentIndex()));
        QVERIFY(w.PortPopup->currentText().contains(w.channel()->portName()));
        w.SendCommand(QStringLiteral("CB75"));
        QCOMPARE(rig.words(0).last(), QStringLiteral("CB75"));
    } else {
        QCOMPARE(w.PortPopup->currentIndex(), -1);
    }
    if (!autoOn) {
        // Turned on again while the box is lost and back: it is reopened now.
        item->setChecked(true);
        w.CheckPorts();
        QCOMPARE(rig.words(0), QStringList{"ver?"});
        QVERIFY(!w.portLost());
    }
}

// A clone adapter with a fixed serial number: two ports look like the lost box.
void PortWatchTest::identicalAdaptersAreNeverReconnected() {
    Rig rig([](VirtualSerialPort &p) {
        for (const char *name : {"ttyUSB0", "ttyUSB1"}) {
            p.addDevice(QString::fromLatin1(name));
            VirtualSerialPort::Device &d = p.device(p.deviceCount() - 1);
            d.serialNumber = QStringLiteral("FIXED01");
            d.vendorId = 0x1a86;
            d.productId = 0x7523;
        }
        p.device(1).present = false;
    });
    rig.open();
    Window1 &w = *rig.window;
    QVERIFY(w.Authorized);
    clearTranscripts(rig);

    rig.ports->unplug(0);
    rig.ports->replugAs(0, QStringLiteral("ttyUSB2"));
    rig.ports->replug(1);
    w.CheckPorts();
    const QString why = w.RxText->toPlainText();
    QVERIFY2(why.startsWith(QLatin1String("Not reconnected: 2 ports report the same adapter")),
             qPrintable(why));
    QVERIFY(why.contains(QLatin1String("FIXED01")));

    // Said once: the user's own use of the reply area is not overwritten by later looks.
    w.RxText->setPlainText(QStringLiteral("mine"));
    w.CheckPorts();
    rig.ports->unplug(1); // one alike left, but the box is not known to be this one either way
    rig.ports->replug(1);
    w.CheckPorts();
    QCOMPARE(w.RxText->toPlainText(), QStringLiteral("mine"));
    QCOMPARE(allWords(rig), QStringList());
    QCOMPARE(rig.ports->openIndex(), -1);
    QVERIFY(w.portLost());
    QVERIFY(rig.dialogs->messages.isEmpty());
}

// A port that comes and goes: at most one reconnect attempt per interval, one message per loss.
void PortWatchTest::flappingPortIsTriedOncePerInterval() {
    Rig rig([](VirtualSerialPort &p) {
        p.addDevice(QStringLiteral("ttyUSB0"));
        p.device(0).serialNumber = QStringLiteral("A9XK2L1");
    });
    rig.open();
    Window1 &w = *rig.window;
    w.setPortWatchInterval(400);
    clearTranscripts(rig);
    TextCounter losses(w.RxText, kPortErrorText);

    // The device node is back but does not open yet (its permissions are still being set).
    rig.ports->unplug(0);
    rig.ports->device(0).opens = false;
    rig.ports->replug(0);
    const int opens = rig.ports->openCount();
    w.CheckPorts();
    rig.ports->device(0).opens = true;
    w.CheckPorts(); // it would open now, but the interval has not passed
    QCOMPARE(rig.ports->openCount(), opens);
    QCOMPARE(rig.words(0), QStringList());
    pumpEvents(500);
    w.CheckPorts();
    QCOMPARE(rig.words(0), QStringList{"ver?"});
    QVERIFY(w.Authorized && !w.portLost());
    QCOMPARE(losses.count, 1);

    // Lost again at once, then coming and going: one new message, no new attempt yet.
    for (int i = 0; i < 5; ++i) {
        rig.ports->unplug(0);
        w.CheckPorts();
        rig.ports->replug(0);
        w.CheckPorts();
    }
    QCOMPARE(losses.count, 2);
    QCOMPARE(rig.words(0), QStringList{"ver?"});
    QVERIFY(w.portLost());
    pumpEvents(500);
    w.CheckPorts();
    QCOMPARE(rig.words(0), QStringList({"ver?", "ver?"}));
    QVERIFY(!w.portLost());
    QCOMPARE(losses.count, 2);
}

// A look that falls due while a word waits for its reply waits for the line to be free.
void PortWatchTest::noCheckWhileASendWaits() {
    Rig rig([](VirtualSerialPort &p) {
        p.addDevice(QStringLiteral("ttyV0"));
        p.addDevice(QStringLiteral("ttyV1"));
        p.device(1).present = false;
    });
    rig.open();
    Window1 &w = *rig.window;
    VirtualHxt &hxt = *rig.ports->device(0).hxt;
    hxt.replyDelayMs = 300;
    hxt.clearTranscript();
    QStringList rowsDuringWait;
    QTimer::singleShot(50, &w, [&] {
        rig.ports->replug(1);
        w.CheckPorts();
        rowsDuringWait = popupRows(w.PortPopup);
    });
    w.SendCommand(QStringLiteral("CB75"));
    QVERIFY(w.ReplyReceived());
    QCOMPARE(rowsDuringWait, QStringList{"0  ttyV0"});
    QTRY_COMPARE(popupRows(w.PortPopup), QStringList({"0  ttyV0", "1  ttyV1"}));
    QCOMPARE(hxt.transcript, QStringList{"CB75"});
    QCOMPARE(selectedRow(w.PortPopup), QStringLiteral("0  ttyV0"));
}

// The platform's stamp spares the system's port enumeration while nothing was plugged or pulled.
void PortWatchTest::unchangedStampSkipsTheListing() {
    auto owned = std::make_unique<StampedPorts>();
    StampedPorts &ports = *owned;
    ports.addDevice(QStringLiteral("ttyV0"));
    ports.addDevice(QStringLiteral("ttyV1"));
    ports.device(1).present = false;
    Rig rig({}, std::move(owned));
    rig.open();
    Window1 &w = *rig.window;
    ports.stamp = "one";
    w.CheckPorts(); // no stamp seen yet: listed
    const int listings = ports.listings;
    QVERIFY(listings > 0);

    ports.replug(1);
    w.CheckPorts();
    w.CheckPorts();
    QCOMPARE(ports.listings, listings);
    QCOMPARE(popupRows(w.PortPopup), QStringList{"0  ttyV0"});

    ports.stamp = "two";
    w.CheckPorts();
    QCOMPARE(ports.listings, listings + 1);
    QCOMPARE(popupRows(w.PortPopup), QStringList({"0  ttyV0", "1  ttyV1"}));

    // A platform that cannot tell lists on every look.
    ports.stamp.clear();
    w.CheckPorts();
    w.CheckPorts();
    QCOMPARE(ports.listings, listings + 3);
}

void PortWatchTest::watchesOnTimerWhileActiveAndWhenThePopupOpens() {
    Rig rig([](VirtualSerialPort &p) {
        p.addDevice(QStringLiteral("ttyV0"));
        p.addDevice(QStringLiteral("ttyV1"));
        p.device(1).present = false;
    });
    rig.open(true);
    Window1 &w = *rig.window;
    QVERIFY(!w.portWatchRunning() || w.isActiveWindow());
    w.setPortWatchInterval(50);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_VERIFY(w.portWatchRunning());
    rig.ports->replug(1);
    QTRY_COMPARE(popupRows(w.PortPopup), QStringList({"0  ttyV0", "1  ttyV1"}));

    // In the background the timer stops, but opening the popup still shows the list of now.
    auto *other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other));
    QTRY_VERIFY(!w.portWatchRunning());
    rig.ports->unplug(1);
    pumpEvents(150);
    QCOMPARE(popupRows(w.PortPopup), QStringList({"0  ttyV0", "1  ttyV1"}));
    w.Tabs->setCurrentIndex(1);
    QTest::mousePress(w.PortPopup, Qt::LeftButton);
    QCOMPARE(popupRows(w.PortPopup), QStringList{"0  ttyV0"});
    w.PortPopup->hidePopup();
    other->close();
    QCOMPARE(rig.words(0), QStringList({"ver?", "ver?"})); // the start-up's only
    QCOMPARE(selectedRow(w.PortPopup), QStringLiteral("0  ttyV0"));
}

void PortWatchTest::idReplyNamesTheBox() {
    OpenGenerator g;
    QCOMPARE(g.w.generatorId(), QString());
    g.w.IDPB_Action();
    QCOMPARE(g.hxt.transcript, QStringList{"id?"});
    QCOMPARE(g.w.generatorId(), QStringLiteral("ID 2416-00417"));
    QVERIFY(g.w.Connected_Text->toolTip().contains(QLatin1String("ID 2416-00417")));
    QVERIFY(g.w.Connected_Text->toolTip().contains(QLatin1String("ttyV0")));

    // Another box behind the panel: the old ID no longer describes it.
    g.rig.ports->addDevice(QStringLiteral("ttyV1"));
    g.w.ListSerialPorts();
    g.w.PortPopup->setCurrentIndex(1);
    QVERIFY(g.w.Authorized);
    QCOMPARE(g.w.generatorId(), QString());
    QCOMPARE(g.w.Connected_Text->toolTip(), QString());
}

QTEST_MAIN(PortWatchTest)
#include "tst_portwatch.moc"
