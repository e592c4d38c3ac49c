// The hxt2416 program run as a user runs it: against its in-process virtual generator and
// against a generator behind a pseudo-terminal, checking the words on the wire, both output
// streams and the exit code.
#include "platform/SerialPort.h"
#include "sim/PtyGenerator.h"
#include "support/CoreSupport.h"
#include "support/PtySupport.h"
#include "support/ToolProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <optional>
#include <signal.h>
#include <sys/stat.h>

namespace {

// HXT2416_UNDER_TEST runs another build of the tool (an installed one, or one under a tracer).
ToolResult runTool(const QStringList &arguments,
                   const std::function<void(QProcess &)> &started = {}) {
    // Resolves the binary on every call: a non-empty HXT2416_UNDER_TEST wins over the path
    // compiled in as HXT2416_BINARY. The arguments and the optional `started` callback pass
    // through unchanged, so a test can hook the QProcess's signals to watch output or send a
    // signal mid-run.
    return RunToolProcess(
        qEnvironmentVariable("HXT2416_UNDER_TEST", QStringLiteral(HXT2416_BINARY)), arguments,
        started);
}

// Swaps each argument that is exactly "PTY" for `port` and keeps every other argument as it is,
// order included. For example, {"--port","PTY","send","ver?"} with port P becomes
// {"--port",P,"send","ver?"}. An argument that merely contains the letters PTY is not touched.
QStringList withPort(const QStringList &arguments, const QString &port) {
    QStringList out;
    for (const QString &a : arguments)
        out << (a == QLatin1String("PTY") ? port : a);
    return out;
}

// A calibration program that serves one full-screen patch to the first client; the tool is
// stopped once the patch's result line is out.
struct OnePatchServer {
    // The listening end that the tool's resolve sub-command connects to, in place of the
    // calibration program.
    QTcpServer server;
    // Listening on port 0 lets the system pick a free local port, so parallel test runs do not
    // collide; address() reads the chosen port back.
    OnePatchServer() {
        server.listen(QHostAddress::LocalHost, 0);
        // Every new client gets the same single document. The socket is not kept, and nothing is
        // read from it; Qt parents pending connections to the server, so they go when the server
        // does.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            QTcpSocket *peer = server.nextPendingConnection();
            // One patch of 8-bit levels 128, 64 and 32, with geometry 0,0 to 1,1, so it covers the
            // whole screen. The tests expect it to be shown as a colour field.
            peer->write(framed("<calibration><color red=\"128\" green=\"64\" blue=\"32\" "
                               "bits=\"8\"/><geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/>"
                               "</calibration>"));
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};

// Runs `hxt2416 ... resolve` and interrupts it once a patch has been shown (or after `ms`).
ToolResult runResolve(const QStringList &arguments, int ms = 8000) {
    // Accumulates standard output across reads, because the " ms" marker may arrive split over two
    // chunks. The lambdas below capture it by reference, so it must outlive the process, which it
    // does while runTool has not returned.
    QString seen;
    return runTool(arguments, [&seen, ms](QProcess &p) {
        // The tests take " ms" on standard output as the sign that a patch's result line is out.
        // At that point SIGINT is sent, as if the user pressed Ctrl+C.
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&p, &seen] {
            seen += QString::fromUtf8(p.readAllStandardOutput());
            if (seen.contains(QLatin1String(" ms")))
                ::kill(pid_t(p.processId()), SIGINT);
        });
        // This is a fallback for runs that never show a patch, such as a rejected generator or a
        // server never reached. After `ms` milliseconds (8000 by default), SIGINT goes out only if
        // the process still runs; an already-ended process is left alone.
        QTimer::singleShot(ms, &p, [&p] {
            if (p.state() == QProcess::Running)
                ::kill(pid_t(p.processId()), SIGINT);
        });
    });
}

} // namespace

// Each slot with a `_data` twin is run once per row that the twin adds. The PTY-based slots skip,
// rather than fail, where no pseudo-terminal can be opened.
class ToolTest : public QObject {
    Q_OBJECT
private slots:
    void virtualGenerator_data();
    void virtualGenerator();
    void ptyGenerator_data();
    void ptyGenerator();
    void portHeldByAnotherProgram();
    void replayThroughPty_data();
    void replayThroughPty();
    void portVanishingMidReplayTellsWhereToResume();
    void logFile_data();
    void logFile();
    void namesAreEscapedInMessages_data();
    void namesAreEscapedInMessages();
    void resolveEndsCleanlyOnSignal_data();
    void resolveEndsCleanlyOnSignal();
    void argyllUntilClosedEndsWithTheProgram();
    void versionReplyThroughSend_data();
    void versionReplyThroughSend();
    void versionReplyThroughResolve_data();
    void versionReplyThroughResolve();
    void versionWithoutOkServesEverySubCommand_data();
    void versionWithoutOkServesEverySubCommand();
    void exitCodeMeansWhatHelpSays_data();
    void exitCodeMeansWhatHelpSays();
};

// Rows run against the tool's own virtual generator, so no device is needed. An empty `out`
// demands silence on standard output. An empty `err` matches any standard error, because
// QString::contains("") is always true.
void ToolTest::virtualGenerator_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a part of standard output; empty: nothing at all
    QTest::addColumn<QString>("err"); // a part of standard error

    // The caption "75% Colorbars" resolves to the word CB75. The second OK is the reply with its
    // CR LF printed as the four visible characters \r\n, not as raw control bytes. Standard error
    // names the generator found and its firmware.
    QTest::newRow("pattern by caption")
        << QStringList{"--virtual", "pattern", "75% Colorbars"} << 0 << "CB75\tOK\tOK\\r\\n"
        << "hxt2416: HXT-2416 v4.72 on port HXT-2416 (virtual)\n";
    // 150 is above the 0..109 range, so it is clamped to 109. The run still succeeds (exit 0) and
    // only warns on standard error.
    QTest::newRow("clamped level warns")
        << QStringList{"--virtual", "user", "window", "150"} << 0 << "109\tOK"
        << "hxt2416: warning: the level 150 is outside 0..109 and goes out as 109\n";
    // Only a run of JSON keys that must appear together, in this order, is matched. Standard error
    // is unchecked here.
    QTest::newRow("json")
        << QStringList{"--virtual", "--json", "pattern", "ColorBars75"} << 0
        << "\"origin\":\"command-line tool\",\"outcome\":\"OK\",\"port\":\"HXT-2416 "
           "(virtual)\",\"reply\":\"OK\\r\\n\""
        << "";
    // The first ER ends the run with exit code 1. CB75, after BOGUS, must not go out, and the
    // message says so.
    QTest::newRow("stops at the first ER")
        << QStringList{"--virtual", "send", "ver?", "BOGUS", "CB75"} << 1 << "BOGUS\tER"
        << "\"BOGUS\": ER; the words after it were not sent";
    QTest::newRow("quiet prints no results")
        << QStringList{"--virtual", "--quiet", "pattern", "ColorBars75"} << 0 << ""
        << "";
    // Exit code 2 is the usage-error class, as in the rows below. Standard output must stay empty.
    QTest::newRow("unknown sub-command") << QStringList{"--virtual", "colour"} << 2 << ""
                                         << "unknown sub-command \"colour\"";
    QTest::newRow("level not a number")
        << QStringList{"--virtual", "user", "window", "fifty"} << 2 << ""
        << "\"fifty\" is not a number";
    // "ColorBar75" is one letter short of a real key; the tool is expected to offer the nearest
    // names.
    QTest::newRow("unknown pattern names three")
        << QStringList{"--virtual", "pattern", "ColorBar75"} << 2 << ""
        << "nearest: \"ColorBars75\"";
    // Exit code 3 covers every failure to reach a generator: a missing device here, or no matching
    // port name or serial number in the next two rows.
    QTest::newRow("no such device")
        << QStringList{"--port", "/nonexistent/tty", "send", "ver?"} << 3 << ""
        << "the port /nonexistent/tty could not be opened: no such device";
    QTest::newRow("no such port name")
        << QStringList{"--virtual", "--port", "COM99", "send", "ver?"} << 3 << ""
        << "no port named \"COM99\"";
    QTest::newRow("no such serial number")
        << QStringList{"--virtual", "--port", "serial:NOPE", "send", "ver?"} << 3 << ""
        << "no port has the serial number \"NOPE\"";
    // The line starts with "*", which marks the generator. The dash columns are fields the virtual
    // port has no value for.
    QTest::newRow("ports marks the generator")
        << QStringList{"--virtual", "ports"} << 0 << "* HXT-2416 (virtual)\t-\t-\t-\tHXT-2416 v4.7"
        << "";
    // HXT_VERSION is pasted into the literal at compile time, so the test follows whatever version
    // the build defines.
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("hxt2416 " HXT_VERSION "\n") << "";
    // This row only checks that code 5's line is present. exitCodeMeansWhatHelpSays checks the
    // other codes against real runs.
    QTest::newRow("help lists the exit codes")
        << QStringList{"--help"} << 0 << "5  the generator's firmware is not 4.7"
        << "";
}

// Every row must end on its own with a normal exit, not a crash or kill. On a mismatch, the
// failure message carries standard error for diagnosis.
void ToolTest::virtualGenerator() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const ToolResult r = runTool(arguments);
    QVERIFY2(r.finished, qPrintable(r.err));
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    // An empty expectation means nothing at all on standard output, not merely "anything goes".
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

// Rows run against a simulated generator behind a pseudo-terminal. Each reply can be scripted: a
// silent word gets no answer at all, an error word gets "ER\r\n", and any other word gets the
// simulator's normal reply.
void ToolTest::ptyGenerator_data() {
    QTest::addColumn<QStringList>("arguments"); // "PTY" stands for the device path
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("silentWord"); // never answered; empty: none
    QTest::addColumn<QString>("errorWord");  // answered with an error line; empty: none
    QTest::addColumn<QByteArray>("wire");    // every byte the generator received
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");

    const QString fw = QStringLiteral("v4.72");
    QTest::newRow("pattern by caption")
        << QStringList{"--port", "PTY", "pattern", "75% Colorbars"} << fw << ""
        << "" << QByteArray("ver?\rCB75\r") << 0 << "";
    // With --scale 8, the 8-bit levels 16 and 235 go out as 64 and 940, four times their value,
    // and 300 goes out as 1016. Each channel's word is followed by its level on a separate line,
    // red, green, blue in that order, then UColorField.
    QTest::newRow("user pattern as the button sends it")
        << QStringList{"--port", "PTY", "user", "colorfield", "16", "235", "300", "--scale", "8"}
        << fw << ""
        << ""
        << QByteArray("ver?\rUColorR10\r64\rUColorG10\r940\rUColorB10\r1016\r"
                      "UColorField\r")
        << 0 << "";
    // The frame rate 29.97 is sent as HDFR59.94, and the format with fp packing as 1080p30FP,
    // after the ver? check.
    QTest::newRow("format and 3D packing")
        << QStringList{"--port", "PTY", "format", "1080p29.97", "--3d", "fp"} << fw << ""
        << "" << QByteArray("ver?\rHDFR59.94\r1080p30FP\r") << 0 << "";
    // RGBPC succeeds, ChG is answered ER, and CB75 never reaches the wire.
    QTest::newRow("ER stops the words")
        << QStringList{"--port", "PTY", "send", "RGBPC", "ChG", "CB75"} << fw << ""
        << "ChG" << QByteArray("ver?\rRGBPC\rChG\r") << 1 << "\"ChG\": ER";
    // CB75 gets no answer within 500 ms, so exit code 4 marks a time-out; RGBPC after it is not
    // sent.
    QTest::newRow("time-out stops the words")
        << QStringList{"--port", "PTY", "--timeout", "500", "send", "CB75", "RGBPC"} << fw << "CB75"
        << "" << QByteArray("ver?\rCB75\r") << 4 << "\"CB75\": time-out";
    // The firmware check happens before any word: a v4.60 reply to ver? ends the run with 5, and
    // nothing else is written.
    QTest::newRow("other firmware sends nothing")
        << QStringList{"--port", "PTY", "pattern", "ColorBars75"} << "v4.60"
        << ""
        << "" << QByteArray("ver?\r") << 5 << "works only with firmware 4.7";
    // When ver? itself is never answered, the tool treats the port as no generator (exit 3) rather
    // than as a time-out (4).
    QTest::newRow("silent device is no generator")
        << QStringList{"--port", "PTY", "--timeout", "500", "send", "CB75"} << fw << "ver?"
        << "" << QByteArray("ver?\r") << 3 << "no HXT-2416 answered \"ver?\"";
    // The tool talks at 9600 while the simulator keeps its own rate. The empty `wire` is never
    // compared for this row; see ptyGenerator.
    QTest::newRow("wrong bit rate garbles the version reply")
        << QStringList{"--port", "PTY", "--baud", "9600", "--timeout", "500", "send", "CB75"} << fw
        << ""
        << "" << QByteArray() << 3 << "no HXT-2416 answered";
    // The argument is rejected before the port is opened, so not even the ver? probe reaches the
    // device.
    QTest::newRow("usage error sends nothing, not even ver?")
        << QStringList{"--port", "PTY", "user", "window", "12abc"} << fw << ""
        << "" << QByteArray() << 2 << "not a number";
    // A newline inside a word would split it into two commands on the wire, so the whole run is
    // refused with nothing sent.
    QTest::newRow("control character in a word sends nothing")
        << QStringList{"--port", "PTY", "send", "CB75", "RGBPC\nChG"} << fw << ""
        << "" << QByteArray() << 2 << "cannot be sent";
}

// Each row builds a fresh simulated generator, so the transcript and received bytes hold only this
// run's traffic.
void ToolTest::ptyGenerator() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firmware);
    QFETCH(QString, silentWord);
    QFETCH(QString, errorWord);
    QFETCH(QByteArray, wire);
    QFETCH(int, exitCode);
    QFETCH(QString, err);

    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    // Set before the tool starts, so the version reply the tool reads carries this firmware.
    pty.hxt().firmware = firmware;
    // The lambda captures the row's words by value. It returns empty bytes to leave a word
    // unanswered, an ER line for the error word, and nullopt to fall back to the simulator's
    // normal reply.
    pty.hxt().scriptedReply = [=](const QString &word) -> std::optional<QByteArray> {
        if (word == silentWord)
            return QByteArray();
        if (word == errorWord)
            return QByteArrayLiteral("ER\r\n");
        return std::nullopt;
    };
    // The slave side of the pseudo-terminal is the device path the tool opens.
    const ToolResult r = runTool(withPort(arguments, pty.slavePath()));
    QVERIFY2(r.finished, qPrintable(r.err));
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // A garbled line carries bytes, but never a word the generator understood.
    if (arguments.contains(QLatin1String("9600")))
        QVERIFY(!pty.hxt().transcript.contains(QLatin1String("CB75")));
    else
        QCOMPARE(pty.received(), wire);
}

// Another program's lock file, where the serial library looks for it: the tool names that
// program and gives no advice about groups.
void ToolTest::portHeldByAnotherProgram() {
    // The lock file is written with the test runner's own contents. The tool must therefore name
    // this process, both its file name and its pid, as the holder of the port.
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    SerialLockFile lock(pty.slavePath());
    if (!lock.isValid())
        QSKIP("the lock folder cannot be written here");
    // Writes the lock before the tool runs, so the tool's open attempt finds the port already
    // claimed.
    QVERIFY(lock.write(SerialLockFile::ownContents()));
    const qint64 pid = QCoreApplication::applicationPid();
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    const ToolResult r = runTool({"--port", pty.slavePath(), "send", "ver?"});
    QVERIFY2(r.finished, qPrintable(r.err));
    QCOMPARE(r.exitCode, 3);
    // Exit code 3 with the holder named. The check below asserts no group-membership advice, which
    // would point the user at the wrong cause.
    QVERIFY2(r.err.contains(QStringLiteral("the port %1 could not be opened: the device is in use "
                                           "by another program (%2, process %3)")
                                .arg(pty.slavePath(), self)
                                .arg(pid)),
             qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1String("usermod")), qPrintable(r.err));
    // A held port must not be written to at all, not even with ver?.
    QCOMPARE(pty.received(), QByteArray());
}

// Each row writes a history file of comma-separated cells and replays it through the
// pseudo-terminal. Standard output lists one line per row: the row number, the key, the words
// sent, and the outcome.
void ToolTest::replayThroughPty_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");       // "FILE" stands for the file's path
    QTest::addColumn<QString>("errorWord"); // answered with an error line; empty: none

    // Row 2's level 50 comes out as the word 200, and row 3 expands to two words. These are the
    // expansions checked in `wire` below.
    const QByteArray sound("ColorBars75,,,,\nGrayWindow8b,50,,,\nGSLWindow5,,,,\n");
    QTest::newRow("every row in order")
        << sound << QStringList{}
        << QByteArray("ver?\rCB75\rNormalGS\rUWindow10\r200\rGSUser\r"
                      "LowGS\rGS50\r")
        << "1\tColorBars75\tCB75\tOK\n2\tGrayWindow8b\tNormalGS UWindow10 200 GSUser\tOK\n"
           "3\tGSLWindow5\tLowGS GS50\tOK\n"
        << 0 << ""
        << "";
    // --from 2 --count 1 sends only row 2, still after the ver? probe. Row numbers in the output
    // stay those of the file.
    QTest::newRow("from and count")
        << sound << QStringList{"--from", "2", "--count", "1", "--pause", "10"}
        << QByteArray("ver?\rNormalGS\rUWindow10\r200\rGSUser\r")
        << "2\tGrayWindow8b\tNormalGS UWindow10 200 GSUser\tOK\n"
        << 0 << ""
        << "";
    // The literal is split after \x1b because a C++ hex escape would otherwise swallow the
    // following "0" into one character. Row 2's level cell is therefore the three characters 5,
    // ESC, 0.
    const QByteArray bad("ColorBars75,,,,\nGrayField%,5\x1b"
                         "0,,,\nColorBars100,,,,\n");
    // Without --keep-going, every row is checked before any is sent. One bad row means nothing
    // goes out, not even ver?, and exit code 2. The ESC shows in the message as \x1b.
    QTest::newRow("bad row: nothing sent at all")
        << bad << QStringList{} << QByteArray() << "" << 2
        << "FILE:2: its gray level \"5\\x1b0\" is not a whole number"
        << "";
    // The sound rows go out, but a run that skipped rows does not end as a success.
    QTest::newRow("bad row skipped with --keep-going")
        << bad << QStringList{"--keep-going"} << QByteArray("ver?\rCB75\rCB100\r")
        << "1\tColorBars75\tCB75\tOK\n2\tGrayField%\t\trefused: " << 2
        << "1 row(s) refused and skipped"
        << "";
    // A word in a level cell is refused as a level, just as in the escape row, and the whole file
    // is held back.
    QTest::newRow("a word in a level cell: nothing sent")
        << QByteArray("GrayWindow%,RangeFull,,,\nColorBars75,,,,\n") << QStringList{}
        << QByteArray() << "" << 2 << "FILE:1: its gray level \"RangeFull\""
        << "";
    // The blank line after the last newline counts as row 2. It is reported, sends nothing, and
    // does not fail the run.
    QTest::newRow("trailing blank line is an empty row")
        << QByteArray("ColorBars75,,,,\n\n") << QStringList{} << QByteArray("ver?\rCB75\r")
        << "1\tColorBars75\tCB75\tOK\n2\t\t\tempty row: nothing to send\n"
        << 0 << ""
        << "";
    QTest::newRow("unknown key: nothing sent")
        << QByteArray("ColorBars75,,,,\nNoiseless,,,,\n") << QStringList{} << QByteArray() << ""
        << 2 << "FILE:2: \"Noiseless\" names no pattern"
        << "";
    // UWindow10 is answered ER, so the rest of row 2 and all of row 3 stay unsent. The last fully
    // answered row is 1, so the resume hint is --from 2.
    QTest::newRow("ER ends the replay and names the row to resume from")
        << sound << QStringList{} << QByteArray("ver?\rCB75\rNormalGS\rUWindow10\r")
        << "1\tColorBars75\tCB75\tOK\n2\tGrayWindow8b\tNormalGS UWindow10\tER\n"
        << 1 << "row 2: ER; last answered row: 1; resume with --from 2"
        << "UWindow10";
    // Starting at row 3, rows 1 and 2 are taken as already answered, so an ER at GS50 reports 2 as
    // the last answered row.
    QTest::newRow("rows before --from count as answered")
        << sound << QStringList{"--from", "3"} << QByteArray("ver?\rLowGS\rGS50\r")
        << "3\tGSLWindow5\tLowGS GS50\tER\n"
        << 1 << "row 3: ER; last answered row: 2; resume with --from 3"
        << "GS50";
    // The file has 3 rows, so --from 9 is a usage error and nothing is sent.
    QTest::newRow("--from past the end") << sound << QStringList{"--from", "9"} << QByteArray()
                                         << "" << 2 << "--from 9 is past the last row (3)"
                                         << "";
}

// The path of the written file replaces FILE in the expected message, so the check does not depend
// on the temporary folder's name.
void ToolTest::replayThroughPty() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, wire);
    QFETCH(QString, out);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, errorWord);

    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, QStringLiteral("History.txt"), file);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    // Only the row's error word is answered ER. A row with no error word scripts nothing, as in
    // the data's "empty: none".
    pty.hxt().scriptedReply = [errorWord](const QString &word) -> std::optional<QByteArray> {
        if (word == errorWord)
            return QByteArrayLiteral("ER\r\n");
        return std::nullopt;
    };
    const ToolResult r = runTool(QStringList{"--port", pty.slavePath(), "replay", path} + options);
    // The exit code is checked before the wire, so a failing row first reports the code and
    // standard error.
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QCOMPARE(pty.received(), wire);
    if (out.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.startsWith(out), qPrintable(r.out));
    QVERIFY2(r.err.contains(QString(err).replace(QLatin1String("FILE"), path)), qPrintable(r.err));
}

// Four rows; the third (LowGS, GS50) is where the port disappears.
void ToolTest::portVanishingMidReplayTellsWhereToResume() {
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, QStringLiteral("History.txt"),
                                       "ColorBars75,,,,\nColorBars100,,,,\nGSLWindow5,,,,\n"
                                       "GSLWindow6,,,,\n");
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    // The cable comes out while row 3 waits for its second word's reply.
    pty.hxt().scriptedReply = [&pty](const QString &word) -> std::optional<QByteArray> {
        // Every other word gets the normal reply. GS50 gets none, and the port is pulled 50 ms
        // later, so the loss is seen well inside the 3000 ms time-out and is reported as a lost
        // port rather than a time-out.
        if (word != QLatin1String("GS50"))
            return std::nullopt;
        // The timer is tied to `pty` as its context, so it is dropped if the simulator is
        // destroyed first.
        QTimer::singleShot(50, &pty, [&pty] { pty.unplug(); });
        return QByteArray();
    };
    // The adapter of a pseudo-terminal never comes back: the wait for it ends after a second.
    const ToolResult r = runTool(
        {"--port", pty.slavePath(), "--timeout", "3000", "replay", path, "--replug-wait", "1"});
    // A lost port ends with 3, the no-generator code, not the time-out code 4.
    QVERIFY2(r.exitCode == 3, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(r.err.contains(QLatin1String("last answered row: 2; resume with --from 3")),
             qPrintable(r.err));
    // Row 3 is reported as port lost, and row 4 never appears. Rows 1 and 2 count as answered,
    // giving --from 3.
    QVERIFY2(r.out.contains(QLatin1String("3\tGSLWindow5\tLowGS GS50\tport lost")),
             qPrintable(r.out));
    QVERIFY(!r.out.contains(QLatin1String("GSLWindow6")));
}

// Each row runs the same send of CB75 and RGBPC with --log pointing at a different kind of path.
// The row states whether the run may go on and what standard error must say about the log.
void ToolTest::logFile_data() {
    QTest::addColumn<QString>("log");   // "DIR" stands for a fresh folder
    QTest::addColumn<QString>("there"); // what is at the path before: "", "file" or "fifo"
    QTest::addColumn<bool>("diskFull"); // the disk takes no byte past the file's size
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("logLines"); // -1: not looked at
    QTest::addColumn<QString>("err");
    QTest::addColumn<int>("errCount"); // how often `err` appears

    // The ver? probe is logged too, so two words on the command line give three log lines.
    QTest::newRow("every exchange, one line each") << "DIR/log.jsonl"
                                                   << "" << false << 0 << 3 << "" << 0;
    QTest::newRow("folder missing: nothing sent")
        << "DIR/none/log.jsonl"
        << "" << false << 2 << -1 << "cannot open the log" << 1;
    // The existing file's size is the limit, so no new byte fits. The tool is expected to warn
    // once, keep sending, and still exit 0.
    QTest::newRow("write failure told once, the run goes on")
        << "DIR/log.jsonl"
        << "file" << true << 0 << -1 << "logging stopped" << 1;
    // Opening a FIFO for writing would wait for a reader for ever.
    QTest::newRow("fifo refused at once")
        << "DIR/fifo"
        << "fifo" << false << 2 << -1 << "not a regular file" << 1;
    // /dev/null exists and is writable but is no regular file, so it is refused like the FIFO.
    QTest::newRow("device refused") << "/dev/null"
                                    << "" << false << 2 << -1 << "not a regular file" << 1;
}

void ToolTest::logFile() {
    QFETCH(QString, log);
    QFETCH(QString, there);
    QFETCH(bool, diskFull);
    QFETCH(int, exitCode);
    QFETCH(int, logLines);
    QFETCH(QString, err);
    QFETCH(int, errCount);
    QTemporaryDir dir;
    // DIR becomes this row's fresh temporary folder, so rows do not see each other's files.
    log.replace(QLatin1String("DIR"), dir.path());
    if (there == QLatin1String("file"))
        writeFile(log, "{\"earlier\":1}\n");
    else if (there == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    // Empty unless the row asks for a full disk. The limit object lives only across the tool's run
    // and is reset before the file is read back.
    std::optional<FileSizeLimit> full;
    if (diskFull) {
        full.emplace(QFileInfo(log).size()); // the tool inherits the limit
        QVERIFY(full->active());
    }
    const ToolResult r = runTool({"--virtual", "--log", log, "send", "CB75", "RGBPC"});
    full.reset();
    QVERIFY2(r.finished, "the tool did not end");
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    if (err.isEmpty())
        QVERIFY2(!r.err.contains(QLatin1String("log")), qPrintable(r.err));
    else
        QCOMPARE(int(r.err.count(err)), errCount);
    // The file must still hold exactly its earlier line: the tool neither truncated it nor wrote
    // past the limit.
    if (diskFull)
        QCOMPARE(readAll(log), QByteArray("{\"earlier\":1}\n"));
    if (logLines < 0)
        return;
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Three newline-terminated lines split into four pieces, the last empty. This also checks that
    // the final line ends with a newline.
    QCOMPARE(lines.size(), logLines + 1); // the last line ends too
    const QStringList words = {"ver?", "CB75", "RGBPC"};
    // The lines must appear in the order the words were sent, each a JSON object with the word and
    // the origin the tool stamps on it.
    for (int i = 0; i < logLines; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines.at(i)).object();
        QCOMPARE(o.value(QStringLiteral("word")).toString(), words.at(i));
        QCOMPARE(o.value(QStringLiteral("origin")).toString(), QStringLiteral("command-line tool"));
    }
}

// Each row puts a control character into a name that the tool echoes in an error. The expected
// text shows it as a \x escape with two hex digits.
void ToolTest::namesAreEscapedInMessages_data() {
    QTest::addColumn<QStringList>("arguments"); // "DIR" stands for a fresh folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // a part of standard error

    const QString esc = QStringLiteral("\x1b");
    QTest::newRow("pattern") << QStringList{"--virtual", "pattern", "Color\x1b[2JBars"} << 2
                             << "\"Color\\x1b[2JBars\"";
    QTest::newRow("port name") << QStringList{"--virtual", "--port", "tty\aX", "send", "ver?"} << 3
                               << "no port named \"tty\\x07X\"";
    // U+009B is a C1 control, one code point in UTF-8, and is expected to print as \x9b.
    QTest::newRow("device path") << QStringList{"--port",
                                                QString::fromUtf8("/nonexistent/\u009b2J"), "send",
                                                "ver?"}
                                 << 3 << "/nonexistent/\\x9b2J";
    QTest::newRow("history file") << QStringList{"--virtual", "replay", "DIR/\x1b]0;title\a.txt"}
                                  << 2 << "/\\x1b]0;title\\x07.txt";
    // The folder "none" does not exist, so opening the log fails and the escaped path appears in
    // the message.
    QTest::newRow("log file") << QStringList{"--virtual", "--log", "DIR/none/\x1b[31m.jsonl",
                                             "send", "ver?"}
                              << 2 << "cannot open the log DIR/none/\\x1b[31m.jsonl";
    // A carriage return inside an option value prints as \x0d, so it cannot send the cursor back
    // over the line.
    QTest::newRow("option value") << QStringList{"--virtual", "--baud", "9\r600", "ports"} << 2
                                  << "not \"9\\x0d600\"";
}

// A name holding ESC or BEL would drive the user's terminal if printed raw.
void ToolTest::namesAreEscapedInMessages() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QTemporaryDir dir;
    // DIR is replaced in both the arguments and the expected text, so they name the same fresh
    // folder.
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    err.replace(QLatin1String("DIR"), dir.path());
    const ToolResult r = runTool(arguments);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Every character on standard error must be a newline or printable: at least 0x20, not DEL
    // (0x7f), and outside the C1 block 0x80..0x9f. For example, a raw ESC (0x1b) fails here and is
    // reported as 0x1b.
    for (const QChar c : r.err)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                                            (c.unicode() < 0x80 || c.unicode() > 0x9f)),
                 qPrintable(QStringLiteral("raw control character 0x%1 in: %2")
                                .arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                .arg(r.err.toHtmlEscaped())));
}

// Both link sub-commands are crossed with both signals, giving four rows.
void ToolTest::resolveEndsCleanlyOnSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("command");
    for (const char *command : {"resolve", "argyll"}) {
        QTest::addRow("%s, SIGINT", command) << int(SIGINT) << QString::fromLatin1(command);
        QTest::addRow("%s, SIGTERM", command) << int(SIGTERM) << QString::fromLatin1(command);
    }
}

// A local server plays either Resolve, pushing one patch, or ArgyllCMS's web display, answering
// HTTP polls. The test then checks that the tool exits 0 on the signal, shows the patch, and
// closes its connection.
void ToolTest::resolveEndsCleanlyOnSignal() {
    QFETCH(int, signal);
    QFETCH(QString, command);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    // QPointer turns null if the socket is deleted, so the comparison in the disconnect handler
    // never reads a dangling pointer.
    QPointer<QTcpSocket> peer;
    bool peerClosed = false;
    int polls = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // `peer`: the connection of the last poll (or the Resolve stream).
        connect(socket, &QTcpSocket::disconnected, this, [&, socket] {
            if (socket == peer)
                peerClosed = true;
        });
        if (command == QLatin1String("argyll")) {
            // ArgyllCMS's web display: the first poll gets a colour, the next one is held. The
            // link may also connect aside, sending nothing, to see that the program listens.
            connect(socket, &QTcpSocket::readyRead, this, [&, socket] {
                // A side connection that sends no request never becomes `peer`, so its closing
                // cannot satisfy the test.
                if (!socket->readAll().contains("GET /ajax/messages?"))
                    return;
                peer = socket;
                // The first poll (polls 0) is answered with a colour. Every later poll is left
                // hanging with no reply.
                if (polls++ > 0)
                    return;
                // The seven-character body "#804020" carries 0x80, 0x40 and 0x20, the same
                // 128,64,32 as the Resolve patch, so both commands satisfy the same output checks.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n#804020");
            });
            return;
        }
        peer = socket;
        // A full-screen patch of 8-bit levels: shown as a colour field.
        peer->write(framed("<calibration><color red=\"128\" green=\"64\" blue=\"32\" bits=\"8\"/>"
                           "<geometry x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></calibration>"));
    });

    // The handler sends the row's signal, not always SIGINT, as soon as the patch line appears.
    QString seen;
    const ToolResult r =
        runTool({"--virtual", command, QStringLiteral("127.0.0.1:%1").arg(server.serverPort())},
                [&](QProcess &p) {
                    // Once the patch line is out, the user presses Ctrl+C (or the service is
                    // stopped).
                    connect(&p, &QProcess::readyReadStandardOutput, &p, [&p, &seen, signal] {
                        seen += QString::fromUtf8(p.readAllStandardOutput());
                        if (seen.contains(QLatin1String(" ms")))
                            ::kill(pid_t(p.processId()), signal);
                    });
                });
    QVERIFY2(r.finished, qPrintable(r.err));
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(seen.contains(QLatin1String("128,64,32 (8-bit)")), qPrintable(seen));
    QVERIFY2(seen.contains(QLatin1String("UColorField")), qPrintable(seen));
    // The connection may close only after the process is gone, so the test keeps polling the event
    // loop until the disconnect arrives.
    QTRY_VERIFY(peerClosed);
}

// A script runs the link beside the calibration program: while the program is not there yet the
// tool says so once, not every second; once the program has been there and ends its session,
// --until-closed ends the tool by itself, as a success.
void ToolTest::argyllUntilClosedEndsWithTheProgram() {
    // Binds a free port and releases it at the end of the block. The tool then starts with nothing
    // listening there, and the server takes the same port later.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTcpServer server;
    int polls = 0;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // The first poll gets a colour; the next one, reporting it, is held.
        connect(socket, &QTcpSocket::readyRead, this, [&, socket] {
            if (!socket->readAll().contains("GET /ajax/messages?") || polls++ > 0)
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n#804020");
        });
    });

    QString err, out;
    const ToolResult r =
        runTool({"--virtual", "argyll", QStringLiteral("127.0.0.1:%1").arg(port), "--until-closed"},
                [&](QProcess &p) {
                    // Watches standard error for the first "waiting for" line, then starts the
                    // server 4.5 s later. Several retries thus go by unanswered before the program
                    // appears.
                    connect(&p, &QProcess::readyReadStandardError, &p, [&] {
                        // Computed before the chunk is appended, so it is true only while no
                        // earlier chunk held "waiting for". This arms the timer once.
                        const bool first = !err.contains(QLatin1String("waiting for"));
                        err += QString::fromUtf8(p.readAllStandardError());
                        if (!first || !err.contains(QLatin1String("waiting for")))
                            return;
                        // Several attempts go by unanswered; then the program starts.
                        QTimer::singleShot(4500, &server, [&] {
                            QVERIFY(server.listen(QHostAddress::LocalHost, port));
                        });
                    });
                    // Once a patch is shown and reported, the server shuts down 200 ms later. It
                    // stops listening and aborts every open socket, as a calibration program
                    // ending its session would.
                    connect(&p, &QProcess::readyReadStandardOutput, &p, [&] {
                        out += QString::fromUtf8(p.readAllStandardOutput());
                        // The patch is shown and reported: the program is done and goes away.
                        if (out.contains(QLatin1String(" ms")) && server.isListening()) {
                            QTimer::singleShot(200, &server, [&] {
                                server.close();
                                // abort() drops each connection at once, including the held poll,
                                // without a graceful close.
                                for (QTcpSocket *socket : server.findChildren<QTcpSocket *>())
                                    socket->abort();
                            });
                        }
                    });
                });
    // Adds what the result still carries to what the handlers already read while the process ran.
    err += r.err;
    out += r.out;
    QVERIFY2(r.finished, qPrintable(err));
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, qPrintable(err));
    QVERIFY2(out.contains(QLatin1String("UColorField")), qPrintable(out));
    QVERIFY2(err.contains(QLatin1String("the calibration program ended its session")),
             qPrintable(err));
    // Exactly one "waiting for" line and no "retrying in" lines prove the tool did not repeat
    // itself on every attempt.
    QVERIFY2(err.count(QLatin1String("waiting for the calibration program at 127.0.0.1:")) == 1,
             qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("retrying in")), qPrintable(err));
    // One connection line means the tool connected once and did not reconnect after the program
    // went away.
    QVERIFY2(err.count(QLatin1String("connected to 127.0.0.1:")) == 1, qPrintable(err));
    // The levels it reads and how to run ArgyllCMS for them, said once.
    QCOMPARE(err.count(QLatin1String("run ArgyllCMS without -E")), 1);
}

// The row set is shared with versionReplyThroughResolve_data, so both sub-commands are held to the
// same version-reply verdicts.
void ToolTest::versionReplyThroughSend_data() {
    AddVersionReplyRows();
}

// The tool finds the generator by the same rule as the window: only the model and the firmware
// in the version reply count, not the way the reply ended.
void ToolTest::versionReplyThroughSend() {
    QFETCH(QByteArray, reply);
    QFETCH(int, pieceSize);
    QFETCH(VersionVerdict, verdict);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    scriptVersion(pty, reply, pieceSize);
    const ToolResult r = runTool({"--port", pty.slavePath(), "--timeout", "400", "send", "CB75"});
    // A generator verdict must succeed (0), a demo verdict gets the wrong-firmware code (5), and
    // anything else is no generator (3).
    const int expected = verdict == VersionVerdict::Generator ? 0
                         : verdict == VersionVerdict::Demo    ? 5
                                                              : 3;
    QVERIFY2(r.exitCode == expected, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    // Only an accepted generator receives CB75. Every other verdict leaves just the ver? probe on
    // the wire.
    QCOMPARE(pty.received(), verdict == VersionVerdict::Generator ? QByteArray("ver?\rCB75\r")
                                                                  : QByteArray("ver?\r"));
}

void ToolTest::versionReplyThroughResolve_data() {
    AddVersionReplyRows();
}

// The calibration link of the tool: connects only to a generator that passes the same rule, and
// then shows the patches.
void ToolTest::versionReplyThroughResolve() {
    QFETCH(QByteArray, reply);
    QFETCH(int, pieceSize);
    QFETCH(VersionVerdict, verdict);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    scriptVersion(pty, reply, pieceSize);
    // The patch server is passed to resolve. runResolve interrupts the tool once a patch shows, or
    // after 8 s.
    OnePatchServer server;
    const ToolResult r =
        runResolve({"--port", pty.slavePath(), "--timeout", "400", "resolve", server.address()});
    QVERIFY2(r.finished, qPrintable(r.err));
    const int expected = verdict == VersionVerdict::Generator ? 0
                         : verdict == VersionVerdict::Demo    ? 5
                                                              : 3;
    QVERIFY2(r.exitCode == expected, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    // An accepted generator must show the patch. The transcript is searched for UColorField
    // instead of comparing raw bytes, which also hold the levels.
    if (verdict == VersionVerdict::Generator)
        QVERIFY2(pty.hxt().transcript.contains(QLatin1String("UColorField")),
                 qPrintable(pty.hxt().transcript.join(' ')));
    else
        QCOMPARE(pty.received(), QByteArray("ver?\r"));
}

// Covers each sub-command that talks to a generator, all against the same version reply. FILE and
// SERVER are replaced before the run.
void ToolTest::versionWithoutOkServesEverySubCommand_data() {
    QTest::addColumn<QStringList>("arguments"); // "FILE": a history file of one row
    QTest::addColumn<QString>("word");          // a word the generator must have received

    QTest::newRow("send") << QStringList{"send", "CB75"} << "CB75";
    QTest::newRow("pattern") << QStringList{"pattern", "75% Colorbars"} << "CB75";
    // The history file's single row ColorBars100 is expected to go out as CB100.
    QTest::newRow("replay") << QStringList{"replay", "FILE"} << "CB100";
    QTest::newRow("resolve") << QStringList{"resolve", "SERVER"} << "UColorField";
}

void ToolTest::versionWithoutOkServesEverySubCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, word);
    PtyGenerator pty;
    if (!pty.isValid())
        QSKIP(qPrintable(pty.errorString()));
    // The version reply is one line, model and firmware, with no OK after it. Every sub-command
    // must still accept the generator.
    scriptVersion(pty, "HXT-2416 v4.7b\r\n", 0);
    QTemporaryDir dir;
    const QString file = WriteTestFile(dir, QStringLiteral("History.txt"), "ColorBars100,,,,\n");
    OnePatchServer server;
    arguments.replaceInStrings(QStringLiteral("FILE"), file);
    arguments.replaceInStrings(QStringLiteral("SERVER"), server.address());
    const QStringList all = QStringList{"--port", pty.slavePath()} + arguments;
    // resolve runs until a signal, so it goes through runResolve; the others end on their own.
    const ToolResult r =
        arguments.constFirst() == QLatin1String("resolve") ? runResolve(all) : runTool(all);
    QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(pty.hxt().transcript.contains(word), qPrintable(pty.hxt().transcript.join(' ')));
}

// Each row produces one exit code, and --help's description of that code must begin with
// `meaning`.
void ToolTest::exitCodeMeansWhatHelpSays_data() {
    QTest::addColumn<QStringList>("arguments"); // "FAKE": the stand-in for spotread
    QTest::addColumn<QByteArray>("scenario");   // the stand-in's; empty: none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("meaning"); // what --help must say of that code

    QTest::newRow("ER") << QStringList{"--virtual", "send", "BOGUS"} << QByteArray() << 1
                        << "a word answered \"ER\"";
    QTest::newRow("usage") << QStringList{"--virtual", "colour"} << QByteArray() << 2
                           << "usage error";
    QTest::newRow("no generator") << QStringList{"--port", "/nonexistent/tty", "send", "ver?"}
                                  << QByteArray() << 3 << "no generator found";
    QTest::newRow("meter missing")
        << QStringList{"--virtual",
                       "measure",
                       "grayscale",
                       "--meter",
                       "spotread",
                       "--spotread",
                       "/nonexistent/spotread"}
        << QByteArray() << 6 << "measure: the meter could not start or failed";
    // The meter asks to be calibrated, and standard input is no terminal to answer from.
    QTest::newRow("stopped") << QStringList{"--virtual", "measure",    "grayscale", "--meter",
                                            "spotread",  "--spotread", "FAKE"}
                             << QByteArray("calibrate") << 7
                             << "measure: stopped before the last patch";
}

// A script tells outcomes apart by the code alone: each comes with the meaning --help gives it.
void ToolTest::exitCodeMeansWhatHelpSays() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, scenario);
    QFETCH(int, exitCode);
    QFETCH(QString, meaning);
    const ToolResult help = runTool({"--help"});
    QCOMPARE(help.exitCode, 0);
    // Maps each code listed under "Exit codes:" in --help to its text.
    QMap<int, QString> listed;
    // Matches two spaces, one digit, two spaces, then text. For example, "  5  the generator's
    // firmware is not 4.7" yields listed[5] = "the generator's firmware is not 4.7". Only
    // single-digit codes are read.
    const QRegularExpression line(QStringLiteral("^  (\\d)  (\\S.*)$"));
    for (const QString &l : help.out.section(QLatin1String("\nExit codes:\n"), 1).split('\n')) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            listed.insert(m.captured(1).toInt(), m.captured(2));
    }
    // FAKE becomes the program path compiled in as HXT_FAKE_SPOTREAD.
    arguments.replaceInStrings(QStringLiteral("FAKE"), QStringLiteral(HXT_FAKE_SPOTREAD));
    if (!scenario.isEmpty())
        qputenv("FAKE_SPOTREAD_SCENARIO", scenario);
    const ToolResult r = runTool(arguments);
    qunsetenv("FAKE_SPOTREAD_SCENARIO");
    QVERIFY2(r.finished, qPrintable(r.err));
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    // A code missing from --help maps to an empty text, which does not start with a non-empty
    // meaning, so the row fails.
    QVERIFY2(listed.value(r.exitCode).startsWith(meaning),
             qPrintable(QStringLiteral("%1: %2").arg(r.exitCode).arg(listed.value(r.exitCode))));
}

// Supplies main(), which creates the application object the QTcpServer, QProcess and timers above
// need, and runs every private slot.
QTEST_MAIN(ToolTest)
#include "tst_tool.moc"
