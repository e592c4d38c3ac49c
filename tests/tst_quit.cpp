// Quit ends the real program with every window it has open, and saves the history first. The
// program runs as its own process (offscreen, private home); the test robot plugin presses the
// keys inside it.
#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

class QuitTest : public QObject {
    Q_OBJECT
private slots:
    void quitEndsEveryWindow_data();
    void quitEndsEveryWindow();
};

void QuitTest::quitEndsEveryWindow_data() {
    QTest::addColumn<QString>("steps"); // after the start-up and one pattern chosen

    // Opened through its menu item or shortcut; Quit pressed in the main window or in the other.
    QTest::newRow("Preview, Quit in the main window")
        << "key:Ctrl+Shift+P@Window1;await:PreviewWindow;key:Ctrl+Q@Window1";
    QTest::newRow("Preview, Quit in it")
        << "key:Ctrl+Shift+P@Window1;await:PreviewWindow;key:Ctrl+Q@PreviewWindow";
    QTest::newRow("Traffic Log, Quit in the main window")
        << "key:Ctrl+L@Window1;await:TrafficLogWindow;key:Ctrl+Q@Window1";
    QTest::newRow("Traffic Log, Quit in it")
        << "key:Ctrl+L@Window1;await:TrafficLogWindow;key:Ctrl+Q@TrafficLogWindow";
    QTest::newRow("Calibration Link, Quit in the main window")
        << "trigger:CalibrationLink;await:CalibrationLinkWindow;key:Ctrl+Q@Window1";
    QTest::newRow("Calibration Link, Quit in it")
        << "trigger:CalibrationLink;await:CalibrationLinkWindow;key:Ctrl+Q@CalibrationLinkWindow";
    QTest::newRow("Web Remote, Quit in the main window")
        << "trigger:WebRemote;await:WebRemoteWindow;key:Ctrl+Q@Window1";
    QTest::newRow("Web Remote, Quit in it")
        << "trigger:WebRemote;await:WebRemoteWindow;key:Ctrl+Q@WebRemoteWindow";
    // The About box is modal: Quit can only come from the box itself.
    QTest::newRow("About, Quit in it") << "trigger:AppleAbout;await:About;key:Ctrl+Q@About";
    QTest::newRow("all of them")
        << "key:Ctrl+Shift+P@Window1;await:PreviewWindow;key:Ctrl+L@Window1;"
           "await:TrafficLogWindow;trigger:CalibrationLink;await:CalibrationLinkWindow;"
           "key:Ctrl+Q@TrafficLogWindow";
}

void QuitTest::quitEndsEveryWindow() {
    QFETCH(QString, steps);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString config = home.path() + QStringLiteral("/.config");
    QVERIFY(QDir().mkpath(config));
    const QString prefs = config + QStringLiteral("/HXT-2416 Desktop.pref");
    writeFile(prefs, "GrayWindow8b,128,,,\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(HXT_ROBOT_PLUGIN_PATH));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("hxtrobot"));
    // The pattern is recorded in the history, so the saved list shows that the quit saved it.
    env.insert(QStringLiteral("HXT_ROBOT_STEPS"),
               QStringLiteral("started;trigger:Color75;") + steps);

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(HXT_VIRTUAL_PROGRAM), {QStringLiteral("--no-system-ports")});
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    // Generous: a loaded machine (or a sanitizer build) starts slowly; a program that stays is
    // caught all the same.
    const bool ended = program.waitForFinished(60000);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    QVERIFY2(ended, qPrintable(QStringLiteral("still running; stderr: ") + err));
    QVERIFY2(!err.contains(QLatin1String("robot:")), qPrintable(err));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(readAll(prefs), QByteArray("GrayWindow8b,128,,,\nSplitColorBars75,,,,\n"));
}

QTEST_GUILESS_MAIN(QuitTest)
#include "tst_quit.moc"
