// hxt2416 argyll against ArgyllCMS itself: Debian's dispwin serves its web display with a list of
// colours, the tool plays the browser page, and a generator behind a pseudo-terminal receives the
// words. Checks every patch's words for full and for video levels.
#include "sim/PtyGenerator.h"
#include "support/ToolProcess.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <signal.h>

namespace {

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

QStringList patchWords(int r, int g, int b) {
    return {"UColorR10", QString::number(r), "UColorG10",  QString::number(g),
            "UColorB10", QString::number(b), "UColorField"};
}

} // namespace

class TstArgyllPeer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dispwinDrivesTheGenerator_data();
    void dispwinDrivesTheGenerator();
    void untilClosedEndsWithDispwin();

private:
    QString dispwin_;
};

void TstArgyllPeer::initTestCase() {
    dispwin_ = QStandardPaths::findExecutable(QStringLiteral("dispwin"));
    if (dispwin_.isEmpty())
        QSKIP("dispwin is not installed (Debian package argyll; scripts/test.sh installs it): "
              "the link is not tested against ArgyllCMS");
}

void TstArgyllPeer::dispwinDrivesTheGenerator_data() {
    QTest::addColumn<QStringList>("dispwinOptions");
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("rangeNotes"); // how often the tool says the levels and range disagree
    // dispwin -C takes 0..1 per channel: 0.2 and 0.6 are 51 and 153 of 255, and with -E (video
    // levels) 16 + 219 v: 60 and 147.
    QTest::newRow("full levels") << QStringList{} << "full"
                                 << patchWords(1023, 1023, 1023) + patchWords(0, 0, 0) +
                                        patchWords(205, 614, 1023)
                                 << 1;
    QTest::newRow("video levels (dispwin -E)")
        << QStringList{"-E"} << "video"
        << patchWords(940, 940, 940) + patchWords(64, 64, 64) + patchWords(240, 588, 940) << 0;
}

void TstArgyllPeer::dispwinDrivesTheGenerator() {
    QFETCH(QStringList, dispwinOptions);
    QFETCH(QString, levels);
    QFETCH(QStringList, words);
    QFETCH(int, rangeNotes);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable("no pseudo-terminal: " + pty.errorString()));
    const quint16 port = freePort();
    QVERIFY(port != 0);

    QProcess dispwin;
    dispwin.setProcessEnvironment(HeadlessEnvironment());
    dispwin.setProcessChannelMode(QProcess::MergedChannels);
    dispwin.start(dispwin_, QStringList{QStringLiteral("-dweb:%1").arg(port)} + dispwinOptions +
                                QStringList{"-C", "1,1,1", "-C", "0,0,0", "-C", "0.2,0.6,1"});
    QVERIFY2(dispwin.waitForStarted(10000), qPrintable(dispwin.errorString()));

    // The tool may be up before dispwin listens: it retries every 2 s, as for a user.
    QProcess tool;
    tool.setProcessEnvironment(HeadlessEnvironment());
    tool.start(QStringLiteral(HXT2416_BINARY),
               {"--port", pty.slavePath(), "argyll", QStringLiteral("127.0.0.1:%1").arg(port),
                "--levels", levels, "--range", "standard"});
    QVERIFY2(tool.waitForStarted(10000), qPrintable(tool.errorString()));

    // dispwin shows its colours one after the other and ends; then the user stops the tool.
    QTRY_VERIFY_WITH_TIMEOUT(dispwin.state() == QProcess::NotRunning, 120000);
    const QString dispwinOutput = QString::fromLocal8Bit(dispwin.readAll());
    QCOMPARE(dispwin.exitStatus(), QProcess::NormalExit);
    QTRY_COMPARE_WITH_TIMEOUT(tool.state(), QProcess::Running, 1000);
    ::kill(pid_t(tool.processId()), SIGINT);
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 10000);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    const QString context = QStringLiteral("dispwin:\n%1\ntool stdout:\n%2\ntool stderr:\n%3")
                                .arg(dispwinOutput, out, err);
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             qPrintable(context));

    // The bytes on the wire: the firmware check, then each patch's words, nothing else.
    QCOMPARE(QString::fromLatin1(pty.received()),
             QStringLiteral("ver?\r") + words.join(QLatin1Char('\r')) + QLatin1Char('\r'));
    QVERIFY2(err.contains(QStringLiteral("connected to 127.0.0.1:%1").arg(port)),
             qPrintable(context));
    QVERIFY2(err.contains(QLatin1String("calibration link ended")), qPrintable(context));
    // Full-range white and black on a Standard-range generator: said once, not per patch.
    QVERIFY2(err.count(QLatin1String("levels outside 64-940")) == rangeNotes, qPrintable(context));
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(
            lines[i].contains(words.mid(7 * i, 7).join(QLatin1Char(' ')) + QLatin1String("  ")),
            qPrintable(lines[i]));
        QVERIFY2(lines[i].endsWith(QLatin1String(" ms")), qPrintable(lines[i]));
    }
}

// A script starts the link and dispwin together and waits for both: with --until-closed the tool
// ends by itself once dispwin has shown its colours and exited. Without --levels, the Standard
// range means video levels, which is what dispwin -E sends.
void TstArgyllPeer::untilClosedEndsWithDispwin() {
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable("no pseudo-terminal: " + pty.errorString()));
    const quint16 port = freePort();
    QVERIFY(port != 0);

    QProcess tool;
    tool.setProcessEnvironment(HeadlessEnvironment());
    tool.start(QStringLiteral(HXT2416_BINARY),
               {"--port", pty.slavePath(), "argyll", QStringLiteral("127.0.0.1:%1").arg(port),
                "--range", "standard", "--until-closed"});
    QVERIFY2(tool.waitForStarted(10000), qPrintable(tool.errorString()));
    QProcess dispwin;
    dispwin.setProcessEnvironment(HeadlessEnvironment());
    dispwin.setProcessChannelMode(QProcess::MergedChannels);
    dispwin.start(dispwin_,
                  {QStringLiteral("-dweb:%1").arg(port), "-E", "-C", "1,1,1", "-C", "0,0,0"});
    QVERIFY2(dispwin.waitForStarted(10000), qPrintable(dispwin.errorString()));

    QTRY_VERIFY_WITH_TIMEOUT(dispwin.state() == QProcess::NotRunning, 120000);
    const QString dispwinOutput = QString::fromLocal8Bit(dispwin.readAll());
    const bool ended = QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        tool.kill();
        tool.waitForFinished(5000);
    }
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    const QString context = QStringLiteral("dispwin:\n%1\ntool stdout:\n%2\ntool stderr:\n%3")
                                .arg(dispwinOutput, out, err);
    QVERIFY2(ended, qPrintable(context));
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             qPrintable(context));
    QCOMPARE(QString::fromLatin1(pty.received()),
             QStringLiteral("ver?\r") +
                 (patchWords(940, 940, 940) + patchWords(64, 64, 64)).join(QLatin1Char('\r')) +
                 QLatin1Char('\r'));
    QVERIFY2(err.contains(QLatin1String("to match the generator's Standard HDMI range: run "
                                        "ArgyllCMS with -E")),
             qPrintable(context));
    QVERIFY2(err.contains(QLatin1String("the calibration program ended its session")),
             qPrintable(context));
    QVERIFY2(err.count(QLatin1String("waiting for")) <= 1, qPrintable(context));
    QVERIFY2(!err.contains(QLatin1String("levels outside 64-940")), qPrintable(context));
}

QTEST_MAIN(TstArgyllPeer)
#include "tst_argyllpeer.moc"
