// Quit ends the real program with every window it has open, and saves the history first; so do
// the signals by which a session ends, and the history is saved soon after each change anyway.
// The program runs as its own process (offscreen, private home); the test robot plugin presses
// the keys inside it.
#include "support/CoreSupport.h"

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
const QByteArray kOldRow = "GrayWindow8b,128,,,\n";
const QByteArray kNewRow = "SplitColorBars75,,,,\n";

// hxt2416-virtual in a private home whose preferences hold one row, the robot running `steps`.
struct VirtualProgram {
    QTemporaryDir home;
    QString prefs;
    QProcess process;
    QString err;

    bool start(const QString &steps) {
        if (!home.isValid())
            return false;
        const QString config = home.path() + QStringLiteral("/.config");
        QDir().mkpath(config);
        prefs = config + QStringLiteral("/HXT-2416 Desktop.pref");
        writeFile(prefs, kOldRow);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(HXT_ROBOT_PLUGIN_PATH));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("hxtrobot"));
        env.insert(QStringLiteral("HXT_ROBOT_STEPS"), steps);
        process.setProcessEnvironment(env);
        // As started from a terminal: a test run in a background job inherits SIGINT ignored.
        process.setChildProcessModifier([] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
        });
        process.start(QStringLiteral(HXT_VIRTUAL_PROGRAM), {QStringLiteral("--no-system-ports")});
        return process.waitForStarted(10000);
    }

    // Generous: a loaded machine (or a sanitizer build) is slow; a program that hangs is caught
    // all the same.
    bool awaitSaying(const QString &text) {
        const QString line = QStringLiteral("robot says ") + text + QLatin1Char('\n');
        QElapsedTimer clock;
        clock.start();
        while (!err.contains(line) && !err.contains(QLatin1String("robot:")) &&
               clock.elapsed() < 60000) {
            if (!process.waitForReadyRead(1000) && process.state() != QProcess::Running)
                break;
            err += QString::fromLocal8Bit(process.readAllStandardError());
        }
        return err.contains(line);
    }

    bool awaitEnd() {
        const bool ended = process.waitForFinished(60000);
        err += QString::fromLocal8Bit(process.readAllStandardError());
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        return ended;
    }
};
} // namespace

class QuitTest : public QObject {
    Q_OBJECT
private slots:
    void quitEndsEveryWindow_data();
    void quitEndsEveryWindow();
    void signalEndsLikeQuit_data();
    void signalEndsLikeQuit();
    void historyIsSavedWhileRunning();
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
    VirtualProgram program;
    // The pattern is recorded in the history, so the saved list shows that the quit saved it.
    QVERIFY2(program.start(QStringLiteral("started;trigger:Color75;") + steps),
             qPrintable(program.process.errorString()));
    const bool ended = program.awaitEnd();
    QVERIFY2(ended, qPrintable(QStringLiteral("still running; stderr: ") + program.err));
    QVERIFY2(!program.err.contains(QLatin1String("robot:")), qPrintable(program.err));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(readAll(program.prefs), kOldRow + kNewRow);
}

void QuitTest::signalEndsLikeQuit_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("steps"); // after the start-up, before the signal
    const QString sends = QStringLiteral("trigger:Color75;trigger:Color75;");
    QTest::newRow("SIGTERM (logout, shutdown)") << int(SIGTERM) << sends;
    QTest::newRow("SIGHUP (terminal closed)") << int(SIGHUP) << sends;
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << sends;
    // Other windows open: the signal ends them all, as Quit does.
    QTest::newRow("SIGTERM with the traffic log and the calibration link open")
        << int(SIGTERM)
        << sends + QStringLiteral("key:Ctrl+L@Window1;await:TrafficLogWindow;"
                                  "trigger:CalibrationLink;await:CalibrationLinkWindow;");
}

// The signal comes a moment after the rows were added, long before the history would be saved
// on its own: without its handling the program dies by the signal and the rows are lost.
void QuitTest::signalEndsLikeQuit() {
    QFETCH(int, signalNumber);
    QFETCH(QString, steps);
    VirtualProgram program;
    QVERIFY2(program.start(QStringLiteral("started;") + steps + QStringLiteral("say:sent")),
             qPrintable(program.process.errorString()));
    QVERIFY2(program.awaitSaying(QStringLiteral("sent")), qPrintable(program.err));
    QCOMPARE(::kill(pid_t(program.process.processId()), signalNumber), 0);
    QVERIFY2(program.awaitEnd(),
             qPrintable(QStringLiteral("still running; stderr: ") + program.err));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(readAll(program.prefs), kOldRow + kNewRow + kNewRow);
    // Written whole and renamed into place: nothing is left beside it.
    QCOMPARE(QDir(QFileInfo(program.prefs).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(program.prefs).fileName()});
}

// A program that is killed outright cannot save; the rows it added were saved soon after they
// came, while it ran.
void QuitTest::historyIsSavedWhileRunning() {
    VirtualProgram program;
    QVERIFY2(program.start(QStringLiteral("started;trigger:Color75;say:sent")),
             qPrintable(program.process.errorString()));
    QVERIFY2(program.awaitSaying(QStringLiteral("sent")), qPrintable(program.err));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(program.prefs), kOldRow + kNewRow, 30000);
    QCOMPARE(program.process.state(), QProcess::Running);
    program.process.kill();
    program.awaitEnd();
    QCOMPARE(readAll(program.prefs), kOldRow + kNewRow);
}

QTEST_GUILESS_MAIN(QuitTest)
#include "tst_quit.moc"
