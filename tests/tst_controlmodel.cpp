// The control model on a session with no window: the words and labels of the menus and buttons,
// the menu enabling, record mode, the reply area, the version check and the change signals a
// window-less page relies on.
#include "model/ControlModel.h"
#include "protocol/MenuCaptions.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Label = ControlModel::Label;
using Level = ControlModel::Level;
using Aspect = ControlModel::Aspect;
using Step = QPair<QString, int>; // a menu item: array and index

// A model on the in-process virtual generator, connected and past the start-up unless asked.
struct Bench {
    explicit Bench(bool connect = true, const QString &firmware = QString(),
                   VirtualHxt::Persona persona = VirtualHxt::Persona::Generator) {
        auto port = std::make_unique<VirtualSerialPort>();
        ports = port.get();
        hxt = &ports->addDevice(QStringLiteral("ttyV0"), persona);
        if (!firmware.isEmpty())
            hxt->firmware = firmware;
        auto session =
            std::make_unique<GeneratorSession>(std::move(port), std::make_unique<TimerClock>());
        session->setBaudRate(115200);
        model = std::make_unique<ControlModel>(std::move(session));
        if (connect) {
            model->session()->openPort(0);
            model->checkVersion();
            model->buildPatternTables();
            hxt->clearTranscript();
        }
    }
    void run(const QList<Step> &steps) {
        for (const Step &s : steps)
            model->activate(s.first, s.second);
    }
    VirtualSerialPort *ports = nullptr;
    VirtualHxt *hxt = nullptr;
    std::unique_ptr<ControlModel> model;
};

QList<Aspect> aspects(const QSignalSpy &spy) {
    QList<Aspect> seen;
    for (const QList<QVariant> &args : spy)
        seen << args.at(0).value<Aspect>();
    return seen;
}

} // namespace

class ControlModelTest : public QObject {
    Q_OBJECT
private slots:
    void signalMenus_data();
    void signalMenus();
    void runMenuItemRefuses_data();
    void runMenuItemRefuses();
    void recordMode();
    void patternTablesWaitForTheStartUp();
    void userPatternAsAPageSendsIt();
    void grayBorder();
    void notSentNotices();
    void versionCheck_data();
    void versionCheck();
    void changeSignals();
    void heldSessionSendsNothing_data();
    void heldSessionSendsNothing();
};

void ControlModelTest::signalMenus_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("labels"); // output, depth, channels, gray2color
    QTest::addColumn<bool>("depthEnabled");
    QTest::addColumn<bool>("channelsEnabled");
    QTest::addColumn<QString>("channelCaption0");

    const QString ycc = OptionCaptions(OptionMenu::Channels).at(0);
    const QString gbr = RgbChannelCaptions().at(0);
    QTest::newRow("4:2:2 output: its depth word first, depth menu off")
        << QList<Step>{{"Output", 0}} << QStringList{"YCC422B8", "YCbCr422"}
        << QStringList{OutputCaptions().at(0), "N/A", "YCbCr", ""} << false << true << ycc;
    QTest::newRow("depth remembered across a 4:2:2 output")
        << QList<Step>{{"DeepColor", 2}, {"Output", 1}, {"Output", 2}}
        << QStringList{"DeepColor12", "YCC422B10", "YCbCr422", "YCbCr444"}
        << QStringList{OutputCaptions().at(2), "12-Bits", "YCbCr", ""} << true << true << ycc;
    QTest::newRow("RGB output: GBR labels and captions, same channel words")
        << QList<Step>{{"Output", 3}, {"Channels", 1}} << QStringList{"RGBVideo", "ChG"}
        << QStringList{OutputCaptions().at(3), "8-Bits/Off", "G Only", ""} << true << true << gbr;
    QTest::newRow("back to YCbCr: captions follow")
        << QList<Step>{{"Output", 4}, {"Output", 2}} << QStringList{"RGBPC", "YCbCr444"}
        << QStringList{OutputCaptions().at(2), "8-Bits/Off", "YCbCr", ""} << true << true << ycc;
    QTest::newRow("gray to colour: channels back to item 0 without a word, menu off")
        << QList<Step>{{"Channels", 2}, {"Gray2Color", 1}} << QStringList{"ChB", "Gray2Green"}
        << QStringList{"", "", "YCbCr", "Green"} << true << false << ycc;
    QTest::newRow("gray to colour off: channels on again")
        << QList<Step>{{"Gray2Color", 3}, {"Gray2Color", 0}} << QStringList{"Gray2Red", "Gray2Off"}
        << QStringList{"", "", "YCbCr", "Off"} << true << true << ycc;
}

void ControlModelTest::signalMenus() {
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, words);
    QFETCH(QStringList, labels);
    QFETCH(bool, depthEnabled);
    QFETCH(bool, channelsEnabled);
    QFETCH(QString, channelCaption0);

    Bench b;
    b.run(steps);
    QCOMPARE(b.hxt->transcript, words);
    const Label shown[] = {Label::Output, Label::DeepColor, Label::Channels, Label::Gray2Color};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(b.model->label(shown[i]), labels.at(i));
    for (int i = 0; i < b.model->menuItemCount(QStringLiteral("DeepColor")); ++i)
        QCOMPARE(b.model->menuItem(QStringLiteral("DeepColor"), i).enabled, depthEnabled);
    QCOMPARE(b.model->deepColorMenuEnabled(), depthEnabled);
    const QList<MenuItemState> channels = b.model->menuItems(QStringLiteral("Channels"));
    QCOMPARE(channels.size(), 7);
    for (const MenuItemState &item : channels)
        QCOMPARE(item.enabled, channelsEnabled);
    QCOMPARE(channels.at(0).caption, channelCaption0);
    // Exactly one item of each signal menu carries the mark the choices give.
    for (const QString &array : ControlModel::signalArrays()) {
        int marks = 0;
        for (const MenuItemState &item : b.model->menuItems(array))
            marks += item.checked;
        QCOMPARE(marks, 1);
    }
}

void ControlModelTest::runMenuItemRefuses_data() {
    QTest::addColumn<QList<Step>>("before");
    QTest::addColumn<QString>("array");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("refusal"); // empty: it runs

    QTest::newRow("unknown array") << QList<Step>{} << "Colour75" << 0 << "no such menu item";
    QTest::newRow("array names are exact")
        << QList<Step>{} << "color75" << 0 << "no such menu item";
    QTest::newRow("index past the end") << QList<Step>{} << "Output" << 5 << "no such menu item";
    QTest::newRow("negative index") << QList<Step>{} << "WSize" << -1 << "no such menu item";
    QTest::newRow("depth of a 4:2:2 output") << QList<Step>{{"Output", 1}} << "DeepColor" << 1
                                             << "\"10-bit/30-bit\" cannot be chosen now";
    QTest::newRow("channel while gray to colour is on")
        << QList<Step>{{"Gray2Color", 2}} << "Channels" << 3 << "\"Cr only\" cannot be chosen now";
    QTest::newRow("a pattern runs") << QList<Step>{} << "Color100" << 2 << "";
    QTest::newRow("a format runs") << QList<Step>{} << "F3DTB" << 0 << "";
}

void ControlModelTest::runMenuItemRefuses() {
    QFETCH(QList<Step>, before);
    QFETCH(QString, array);
    QFETCH(int, index);
    QFETCH(QString, refusal);

    Bench b;
    b.run(before);
    const QStringList sent = b.hxt->transcript;
    const ChosenState chosen = b.model->chosen();
    QCOMPARE(b.model->runMenuItem(array, index), refusal);
    if (refusal.isEmpty()) {
        QVERIFY(b.hxt->transcript.size() > sent.size());
        QVERIFY(b.model->menuItem(array, index).checked);
    } else {
        QCOMPARE(b.hxt->transcript, sent);
        QVERIFY(b.model->chosen() == chosen);
    }
}

void ControlModelTest::recordMode() {
    Bench b;
    QSignalSpy rows(b.model.get(), &ControlModel::rowRecorded);
    b.model->activate(QStringLiteral("Color75"), 1);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).at(0).value<HistoryRow>().key(), QStringLiteral("ColorBars75"));

    b.model->setRecordAll(false);
    QCOMPARE(b.model->label(Label::Record), QStringLiteral("User Only"));
    b.model->activate(QStringLiteral("Special"), 0);
    QCOMPARE(rows.size(), 1); // a catalogue pattern goes out unrecorded
    QVERIFY(b.hxt->transcript.size() >= 2);
    b.model->setLevelText(Level::Gray, QStringLiteral("50"));
    b.model->sendUserPattern(UserPatternKind::GrayWindow);
    QCOMPARE(rows.size(), 2); // a user pattern always is
    QCOMPARE(rows.at(1).at(0).value<HistoryRow>().cells.at(1), QStringLiteral("50"));

    b.model->setRecordAll(true);
    QCOMPARE(b.model->label(Label::Record), QStringLiteral("All"));
}

void ControlModelTest::patternTablesWaitForTheStartUp() {
    Bench b(false);
    b.model->session()->openPort(0);
    b.model->checkVersion();
    b.hxt->clearTranscript();
    QSignalSpy rows(b.model.get(), &ControlModel::rowRecorded);

    // Before the tables are built the item has no word and records a nameless row.
    b.model->activate(QStringLiteral("Color75"), 1);
    QVERIFY(!b.hxt->transcript.contains(QStringLiteral("CB75")));
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.at(0).at(0).value<HistoryRow>().key().isEmpty());
    // The labels show the pattern all the same.
    QCOMPARE(b.model->label(Label::Pattern), QStringLiteral("75% Colorbars"));

    b.model->buildPatternTables();
    b.model->activate(QStringLiteral("Color75"), 1);
    QCOMPARE(b.hxt->transcript.constLast(), QStringLiteral("CB75"));
    QCOMPARE(rows.at(1).at(0).value<HistoryRow>().key(), QStringLiteral("ColorBars75"));
}

void ControlModelTest::userPatternAsAPageSendsIt() {
    Bench b;
    // 8-bit levels in the full range: clamped to 0..255, rounded, sent as 10-bit codes.
    b.model->sendUserPattern(UserPatternKind::ColorWindow, ValueScale::EightBit, HdmiRange::Full,
                             {QStringLiteral("300"), QStringLiteral("-5"), QStringLiteral("12.6")});
    QCOMPARE(b.hxt->transcript.count(QStringLiteral("RangeFull")), 1);
    QCOMPARE(b.hxt->transcript.constFirst(), QStringLiteral("RangeFull"));
    QCOMPARE(b.model->levelText(Level::Red), QStringLiteral("300"));
    QCOMPARE(b.model->readLevel(Level::Red).text, QStringLiteral("255"));
    QCOMPARE(b.model->readLevel(Level::Green).text, QStringLiteral("0"));
    QCOMPARE(b.model->readLevel(Level::Blue).text, QStringLiteral("13"));
    for (const QString &code : {QStringLiteral("1020"), QStringLiteral("0"), QStringLiteral("52")})
        QVERIFY2(b.hxt->levels.contains(code), qPrintable(b.hxt->levels.join(',')));
    QCOMPARE(b.model->scale(), ValueScale::EightBit);
    QCOMPARE(b.model->range(), HdmiRange::Full);
    QVERIFY(!b.model->label(Label::Group).isEmpty());

    // The range in force is not sent again; the standard range clamps 8-bit levels to 1..254.
    b.model->sendUserPattern(UserPatternKind::GrayWindow, ValueScale::EightBit, HdmiRange::Full,
                             {QStringLiteral("7")});
    QCOMPARE(b.hxt->transcript.count(QStringLiteral("RangeFull")), 1);
    b.model->sendUserPattern(UserPatternKind::GrayWindow, ValueScale::EightBit, HdmiRange::Standard,
                             {QStringLiteral("255")});
    QCOMPARE(b.hxt->transcript.count(QStringLiteral("RangeStd")), 1);
    QCOMPARE(b.model->readLevel(Level::Gray).text, QStringLiteral("254"));

    // A range chosen at the window goes out even when it is already in force.
    b.model->chooseRange(HdmiRange::Standard);
    QCOMPARE(b.hxt->transcript.count(QStringLiteral("RangeStd")), 2);
}

void ControlModelTest::grayBorder() {
    Bench b;
    b.model->activate(QStringLiteral("Grayscale109"), 5);
    QCOMPARE(b.model->label(Label::Border), QStringLiteral("Gray Border 100% (Default)"));
    b.model->activate(QStringLiteral("Grayscale10"), 1); // bars: no border
    QCOMPARE(b.model->label(Label::Border), QStringLiteral("N/A"));

    b.model->setLevelText(Level::Gray, QStringLiteral("40"));
    b.model->sendGrayBorder();
    QCOMPARE(b.model->borderValueText(), QStringLiteral("40%"));
    QCOMPARE(b.model->label(Label::Border), QStringLiteral("Gray Border 40%"));
    b.model->activate(QStringLiteral("Grayscale100"), 4);
    QCOMPARE(b.model->label(Label::Border), QStringLiteral("Gray Border 40%"));

    b.model->defaultBorders();
    QCOMPARE(b.hxt->transcript.constLast(), QStringLiteral("UWBorderF"));
    QVERIFY(b.model->borderValueText().isEmpty());
    QCOMPARE(b.model->label(Label::Border), QStringLiteral("Gray Border 0% (Default)"));
}

void ControlModelTest::notSentNotices() {
    Bench b;
    // Demo mode: nothing goes out and the reply area keeps what it had.
    b.model->setNotice(QStringLiteral("before"));
    b.model->session()->setAuthorized(false);
    b.model->activate(QStringLiteral("Color75"), 1);
    QVERIFY(b.hxt->transcript.isEmpty());
    QCOMPARE(b.model->notice(), QStringLiteral("before"));
    QVERIFY(!b.model->connection().commands);
    // A query still goes out and its reply shows.
    b.model->query(QStringLiteral("ver?"));
    QVERIFY(b.model->notice().contains(QStringLiteral("HXT")));

    // The port goes away: the lost word is told, the line shows as not connected.
    b.model->session()->setAuthorized(true);
    b.ports->unplug(0);
    QTRY_VERIFY(b.model->connection().lost);
    QCOMPARE(b.model->label(Label::Connected), QStringLiteral("False"));
    b.model->activate(QStringLiteral("Color75"), 2);
    QCOMPARE(
        b.model->notice(),
        QStringLiteral("Not sent: the serial port is gone. Choose the port again or reconnect."));
    // Not while the program closes: nobody would read it.
    b.model->setNotice(QString());
    b.model->setClosing(true);
    b.model->activate(QStringLiteral("Color75"), 3);
    QVERIFY(b.model->notice().isEmpty());
}

void ControlModelTest::versionCheck_data() {
    QTest::addColumn<int>("persona");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("connected");
    QTest::addColumn<bool>("commands");
    QTest::addColumn<bool>("otherFirmware");

    QTest::newRow("the generator")
        << int(VirtualHxt::Persona::Generator) << QString() << "No" << true << false;
    QTest::newRow("other firmware") << int(VirtualHxt::Persona::Generator) << "v3.10"
                                    << "True" << false << true;
    QTest::newRow("another device")
        << int(VirtualHxt::Persona::Foreign) << QString() << "False" << false << false;
}

void ControlModelTest::versionCheck() {
    QFETCH(int, persona);
    QFETCH(QString, firmware);
    QFETCH(QString, connected);
    QFETCH(bool, commands);
    QFETCH(bool, otherFirmware);

    Bench b(false, firmware, VirtualHxt::Persona(persona));
    QVERIFY(b.model->session()->openPort(0));
    const DiscoveryResult result = b.model->checkVersion();
    QCOMPARE(b.hxt->transcript, QStringList{QStringLiteral("ver?")});
    // A generator that answered keeps whatever the opening set; the check tells the rest.
    QCOMPARE(b.model->label(Label::Connected), connected);
    const ConnectionFacts facts = b.model->connection();
    QCOMPARE(facts.commands, commands);
    QCOMPARE(result.firmwareOk, commands);
    QCOMPARE(facts.port, QStringLiteral("ttyV0"));
    QCOMPARE(!facts.otherFirmwareReply.isEmpty(), otherFirmware);
    QVERIFY(!facts.busy);
}

void ControlModelTest::changeSignals() {
    Bench b;
    QSignalSpy changed(b.model.get(), &ControlModel::changed);
    QSignalSpy labels(b.model.get(), &ControlModel::labelChanged);

    b.model->activate(QStringLiteral("Output"), 0);
    const QList<Aspect> seen = aspects(changed);
    for (Aspect a : {Aspect::Menus, Aspect::Labels, Aspect::Reply, Aspect::Busy})
        QVERIFY2(seen.contains(a), QMetaEnum::fromType<Aspect>().valueToKey(int(a)));
    QVERIFY(!labels.isEmpty());

    changed.clear();
    b.model->setLevelText(Level::Red, QStringLiteral("12"));
    b.model->setLevelText(Level::Red, QStringLiteral("12")); // unchanged: no news
    b.model->setScale(ValueScale::TenBit);
    QCOMPARE(aspects(changed), (QList<Aspect>{Aspect::User, Aspect::User}));

    changed.clear();
    b.model->setRecordAll(false);
    b.model->setNotice(QStringLiteral("x"));
    b.model->setConnectedText(QStringLiteral("True"));
    QCOMPARE(aspects(changed), (QList<Aspect>{Aspect::Record, Aspect::Notice, Aspect::Connection}));
}

QTEST_GUILESS_MAIN(ControlModelTest)
// While a measurement holds the session, nothing the window or a page does changes the patch:
// no word, no checkmark, no history row; the reason is in the reply area. Queries still go, and
// the same action works again once the hold ends.
void ControlModelTest::heldSessionSendsNothing_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("words"); // what the same action sends without the hold

    QTest::newRow("pattern menu item") << 0 << "CB75";
    QTest::newRow("page menu item") << 1 << "CB75";
    QTest::newRow("signal menu item") << 2 << "RGBPC";
    QTest::newRow("user pattern") << 3 << "NormalGS UvalWindow GSUser";
    QTest::newRow("gray border") << 4 << "UvalWBorder GSUser";
    QTest::newRow("range") << 5 << "RangeFull";
    QTest::newRow("a word") << 6 << "CB100";
}

void ControlModelTest::heldSessionSendsNothing() {
    QFETCH(int, action);
    QFETCH(QString, words);
    Bench b;
    ControlModel &m = *b.model;
    m.setLevelText(Level::Gray, QStringLiteral("50"));
    QSignalSpy rows(&m, &ControlModel::rowRecorded);
    QString refusal;
    const auto act = [&] {
        switch (action) {
        case 0:
            m.activate(QStringLiteral("Color75"), 1);
            break;
        case 1:
            refusal = m.runMenuItem(QStringLiteral("Color75"), 1);
            break;
        case 2:
            m.activate(QStringLiteral("Output"), 4);
            break;
        case 3:
            m.sendUserPattern(UserPatternKind::GrayWindow);
            break;
        case 4:
            m.sendGrayBorder();
            break;
        case 5:
            m.chooseRange(HdmiRange::Full);
            break;
        case 6:
            m.send(QStringLiteral("CB100"));
            break;
        }
    };
    const QString reason = QStringLiteral("measuring");
    const ChosenState before = m.chosen();
    m.session()->setHeld(reason);
    act();
    QCOMPARE(b.hxt->transcript, QStringList());
    QCOMPARE(m.notice(), reason);
    QCOMPARE(rows.size(), 0);
    QVERIFY(m.chosen() == before);
    if (action == 1)
        QCOMPARE(refusal, reason);
    m.query(QStringLiteral("ver?"));
    QCOMPARE(b.hxt->transcript, QStringList{QStringLiteral("ver?")});

    m.session()->setHeld(QString());
    b.hxt->clearTranscript();
    act();
    // Each word's own value varies with the levels; the words themselves are what matter here.
    QStringList sent;
    for (const QString &w : b.hxt->transcript)
        if (!w.at(0).isDigit())
            sent << w;
    QCOMPARE(sent.join(' '), words);
    if (action == 1)
        QCOMPARE(refusal, QString());
}

#include "tst_controlmodel.moc"
