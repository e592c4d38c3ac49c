// The search for the generator and its firmware check as the window runs them, over a real
// pseudo-terminal: the same answers to "ver?" that the command-line tool and the calibration link
// are tested with (tst_tool), judged alike.
#include "app/CalibrationLinkWindow.h"
#include "platform/QtSerialPortBackend.h"
#include "protocol/ReplyRules.h"
#include "sim/PtyGenerator.h"
#include "support/PtySupport.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class TstSearch : public QObject {
    Q_OBJECT
private slots:
    void throughTheWindow_data();
    void throughTheWindow();
    void throughTheWindowsLink_data();
    void throughTheWindowsLink();
};

void TstSearch::throughTheWindow_data() {
    AddVersionReplyRows();
}

void TstSearch::throughTheWindow() {
    QFETCH(QByteArray, reply);
    QFETCH(int, pieceSize);
    QFETCH(VersionVerdict, verdict);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    scriptVersion(pty, reply, pieceSize);
    Rig rig(nullptr, std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()}));
    Window1 &w = *rig.window;
    rig.open();

    // The search's "ver?" and the firmware check's.
    QCOMPARE(pty.received(), QByteArray("ver?\rver?\r"));
    QCOMPARE(w.Authorized, verdict == VersionVerdict::Generator);
    QCOMPARE(w.Connected_Text->text(),
             verdict == VersionVerdict::None ? QStringLiteral("False") : QStringLiteral("True"));
    switch (verdict) {
    case VersionVerdict::Generator:
        QCOMPARE(rig.dialogs->messages, QStringList());
        break;
    case VersionVerdict::Demo:
        QCOMPARE(rig.dialogs->messages, QStringList{FirmwareMessage(QString::fromLatin1(reply))});
        break;
    case VersionVerdict::None:
        QCOMPARE(rig.dialogs->messages,
                 QStringList{QStringLiteral("No HXT-2416 Connected - Check Connections and Power, "
                                            "then Restart this Program")});
        break;
    }

    // A menu choice goes out only to the generator this program was made for.
    w.Color75_Action(1);
    QCOMPARE(pty.received(), verdict == VersionVerdict::Generator ? QByteArray("ver?\rver?\rCB75\r")
                                                                  : QByteArray("ver?\rver?\r"));
}

void TstSearch::throughTheWindowsLink_data() {
    AddVersionReplyRows();
}

// The calibration link the window starts sends its patches through the window's session: only
// to a generator the search and the firmware check accepted, never in demo mode.
void TstSearch::throughTheWindowsLink() {
    QFETCH(QByteArray, reply);
    QFETCH(int, pieceSize);
    QFETCH(VersionVerdict, verdict);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    scriptVersion(pty, reply, pieceSize);
    Rig rig(nullptr, std::make_unique<QtSerialPortBackend>(QStringList{pty.slavePath()}));
    Window1 &w = *rig.window;
    rig.open();
    const QByteArray before = pty.received();

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        server.nextPendingConnection()->write(
            framed("<calibration><color red=\"940\" green=\"64\" blue=\"512\" bits=\"10\"/>"
                   "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>"));
    });
    w.CalibrationLink_Action();
    CalibrationLinkWindow *link = w.calibrationWindow();
    QSignalSpy patches(link->client(), &ResolveClient::patchSent);
    link->Port_TF->setValue(server.serverPort());
    link->Connect_PB->click();
    QTRY_COMPARE_WITH_TIMEOUT(patches.size(), 1, 5000);

    const ResolvePatchReport report = patches.at(0).at(0).value<ResolvePatchReport>();
    QCOMPARE(report.complete, verdict == VersionVerdict::Generator);
    pumpEvents(50);
    if (verdict == VersionVerdict::Generator)
        QCOMPARE(pty.received().mid(before.size()),
                 QByteArray("UColorR10\r940\rUColorG10\r64\rUColorB10\r512\rUColorField\r"));
    else
        QCOMPARE(pty.received(), before); // demo mode, or no generator: nothing goes out
    link->Connect_PB->click();
}

QTEST_MAIN(TstSearch)
#include "tst_search.moc"
