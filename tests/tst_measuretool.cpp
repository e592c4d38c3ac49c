// hxt2416 measure run as a program: against the in-process virtual generator and against one
// behind a pseudo-terminal, with the simulated meter; bad command lines and output files refused
// before anything is sent; the .ti3 it writes judged by ArgyllCMS's colverify as we judge it; the
// CSV written as the run goes, kept when a write fails, and completed by --resume and --retake.
#include "measure/MeasureFile.h"
#include "measure/Series.h"
#include "measure/Ti3File.h"
#include "sim/PtyGenerator.h"
#include "support/ToolProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Every run that needs neither a file size limit nor a hook on the running process starts the
// program at HXT2416_BINARY through RunToolProcess with these arguments, and hands back its exit
// code, status and both outputs.
ToolResult runTool(const QStringList &arguments) {
    return RunToolProcess(QStringLiteral(HXT2416_BINARY), arguments);
}

// "gamma: average 2.20, target 2.40, error -0.20" -> 2.20
double summaryFigure(const QString &out, const QString &pattern) {
    // Only the first match is used, and only its first capture group. With no match the result is
    // NaN, so a later check such as fabs(avg - gamma) < 0.015 is false and the test fails with the
    // output printed, rather than passing on a zero.
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
}

// The summary's largest ΔE2000, also where it says there is none.
double shownMaxDeltaE(const QString &out) {
    // The all-zero wording carries no "maximum" figure. Without this branch an ideal display would
    // give NaN, and the shownMax < 0.01 check in judgedOnAMeasuredWhite would fail.
    if (out.contains(QStringLiteral("\u0394E2000: 0.00 on every patch")))
        return 0.0;
    return summaryFigure(out, QStringLiteral("maximum ([0-9.]+)"));
}

// A file that cannot be opened yields a fixed marker, not an exception. Each contains() check on
// it for ORIGINATOR, NUMBER_OF_SETS or ",6504," then fails.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed read is only logged as a warning. The caller still gets read.run, and its count or
// comparison check then fails with the reader's reason already in the log.
MeasureRun readRun(const QString &path) {
    const MeasureRead read = ReadMeasureCsv(path);
    if (!read.ok)
        qWarning("%s", qPrintable(read.error));
    return read.run;
}

// The same patches read the same: what the simulated meter gives on every run. The time and the
// words' numbers belong to the run that measured them.
QString differingReading(const QVector<Reading> &a, const QVector<Reading> &b) {
    // Every compared field must be exactly equal, doubles included, with no tolerance. Only the
    // patch name, the three codes and X, Y, Z are looked at, so percent, time and words may
    // differ. The first differing row is reported counting from 1.
    if (a.size() != b.size())
        return QStringLiteral("%1 readings, expected %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        const Reading &x = a.at(i), &y = b.at(i);
        if (x.patch != y.patch || x.codes.red != y.codes.red || x.codes.green != y.codes.green ||
            x.codes.blue != y.codes.blue || x.xyz.X != y.xyz.X || x.xyz.Y != y.xyz.Y ||
            x.xyz.Z != y.xyz.Z)
            return QStringLiteral("row %1: %2 Y=%3, expected %4 Y=%5")
                .arg(i + 1)
                .arg(x.patch)
                .arg(x.xyz.Y)
                .arg(y.patch)
                .arg(y.xyz.Y);
    }
    // An empty string means "no difference", which is why every caller compares the result with
    // QString().
    return {};
}

// A finished run of grayscale-N into `path`.
bool measureWhole(const QString &series, const QString &path) {
    // --quiet is passed because only the CSV is wanted. On a nonzero exit, standard error goes to
    // the log so the caller's QVERIFY has a reason beside it.
    const ToolResult r =
        runTool({"--virtual", "--quiet", "measure", series, "--meter", "simulated", "--csv", path});
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.err));
    return r.exitCode == 0;
}

// The program under a file size limit: a write past `bytes` fails (EFBIG) as on a full disk,
// for any user, root included.
ToolResult runLimited(qint64 bytes, const QStringList &arguments) {
    // The process is built by hand rather than through runTool, because the limit must be set
    // inside the child before the program starts.
    QProcess process;
    process.setProcessEnvironment(HeadlessEnvironment());
    // This runs in the child between fork and exec, so the limit applies only to the program under
    // test and is inherited by it. With SIGXFSZ left at its default, the first write past the
    // limit would kill the process. Ignored, the write fails with EFBIG, which the program reports
    // as "File too large" and exits with 9.
    process.setChildProcessModifier([bytes] {
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft limit is `bytes` and the hard limit is unlimited. A write that would take the
        // file past `bytes` fails, while the program can still open and write other files below
        // that size.
        rlimit limit{rlim_t(bytes), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(HXT2416_BINARY), arguments);
    ToolResult r;
    // The wait gives up after 60 s; finished is then false. The exit code and output are read
    // either way, so a hung run fails on its exit code check with whatever it printed so far.
    r.finished = process.waitForFinished(60000);
    r.exitCode = process.exitCode();
    r.status = process.exitStatus();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

// The file's first lines: its header, the column line and `rows` readings.
QByteArray firstRows(const QByteArray &csv, int rows) {
    QByteArray out;
    // seen starts at -1 so the column line brings it to 0. Readings then count 1, 2, …, and the
    // one that takes seen past `rows` stops the copy. With rows = 0 the column line is kept (seen
    // 0, not > 0) and the first reading stops it (seen 1 > 0), leaving the header and column line
    // only.
    int seen = -1; // the column line comes first
    for (const QByteArray &line : csv.split('\n')) {
        // Lines starting with '#' never count toward `rows`. An empty line, such as the one after
        // the file's last line break, ends the copy.
        if (line.isEmpty() || (!line.startsWith('#') && ++seen > rows))
            break;
        out += line + '\n';
    }
    return out;
}

// The CSV's reading rows, each as its cells by column name.
QVector<QHash<QString, QString>> csvCells(const QByteArray &csv) {
    // Within each call, the first non-comment line that SplitCsvLine accepts gives the column
    // names, and each later one becomes a row keyed by them.
    QVector<QHash<QString, QString>> rows;
    QStringList names;
    for (const QString &line : QString::fromUtf8(csv).split(QLatin1Char('\n'))) {
        QStringList cells;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !SplitCsvLine(line, &cells))
            continue;
        if (names.isEmpty()) {
            names = cells;
            continue;
        }
        QHash<QString, QString> row;
        // Cells beyond the last name are dropped. A short row simply lacks the later keys, so
        // value() returns an empty string, which differingFigure reads as an expected null.
        for (int i = 0; i < cells.size() && i < names.size(); ++i)
            row.insert(names.at(i), cells.at(i));
        rows << row;
    }
    return rows;
}

// A figure of the JSON against the CSV's cell: the same number, or null for an empty cell.
QString differingFigure(const QJsonValue &json, const QString &cell) {
    // An empty cell must be matched by a JSON null. Any other JSON value, including a number, is
    // reported.
    if (cell.isEmpty())
        return json.isNull() ? QString() : QStringLiteral("%1, expected null").arg(json.toDouble());
    // A filled cell needs a JSON number exactly equal to the cell parsed as a double. For the
    // message the value is wrapped in a one-element array, because QJsonDocument serialises only
    // arrays and objects; a string "7" then prints as ["7"], showing it is not a number.
    if (!json.isDouble() || json.toDouble() != cell.toDouble())
        return QStringLiteral("%1, expected %2")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact)),
                 cell);
    return {};
}

} // namespace

// Each private slot is one QtTest test function. A slot with a _data twin runs once per row that
// the twin adds, reading the row's values with QFETCH.
class TstMeasureTool : public QObject {
    Q_OBJECT
private slots:
    void reportsTheGammaItWasGiven_data();
    void reportsTheGammaItWasGiven();
    void badCommandLineSendsNothing_data();
    void badCommandLineSendsNothing();
    void overPseudoTerminalAndColverify();
    void meterFailureExitCode();
    void waitingForSpotreadIsSaidAtOnce_data();
    void waitingForSpotreadIsSaidAtOnce();
    void outputsRefusedBeforeThePortOpens_data();
    void outputsRefusedBeforeThePortOpens();
    void appendedRowsReadBack();
    void fileGrowsReadingByReading();
    void writeFailureKeepsTheReadingsAndSaysHowToResume();
    void failedRewriteAtTheEndKeepsEveryReading();
    void judgedOnAMeasuredWhite_data();
    void judgedOnAMeasuredWhite();
    void resumeCompletesACutFile_data();
    void resumeCompletesACutFile();
    void resumeOfAFileWithoutItsWhiteReadsIt();
    void resumeRefusesAnotherRun_data();
    void resumeRefusesAnotherRun();
    void retakeReplacesOnlyTheNamedRows();
    void namesTheDisplaysFault_data();
    void namesTheDisplaysFault();
    void jsonLinesCarryTheCsvFigures();
    void rowsPrintedOnceTheirFiguresAreFinal_data();
    void rowsPrintedOnceTheirFiguresAreFinal();
    void cutRunSaysItsWhiteWasEstimated();
};

// The rows give the display the simulated meter shows, the target, and the expected average gamma
// and signed error. For example, a power law of 2.6 judged against a 2.2 target gives 2.6 - 2.2 =
// +0.4.
void TstMeasureTool::reportsTheGammaItWasGiven_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<double>("error");
    QTest::newRow("gamma 2.2 display, BT.1886 target") << "eotf=gamma,gamma=2.2"
                                                       << "bt1886" << 2.2 << -0.2;
    QTest::newRow("gamma 2.6 display, gamma 2.2 target") << "eotf=gamma,gamma=2.6"
                                                         << "gamma:2.2" << 2.6 << 0.4;
    // The empty display string leaves --display out entirely, so this row measures the simulated
    // meter with no display options given.
    QTest::newRow("ideal display") << ""
                                   << "bt1886" << 2.4 << 0.0;
}

void TstMeasureTool::reportsTheGammaItWasGiven() {
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(double, gamma);
    QFETCH(double, error);
    QStringList args{"--virtual", "measure",  "grayscale", "--meter",
                     "simulated", "--target", target};
    if (!display.isEmpty())
        args << "--display" << display;
    const ToolResult r = runTool(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Grayscale has 11 patches, one printed row each, and at least four more lines must follow.
    // This keeps a run that printed only part of its table from passing on the summary alone.
    QCOMPARE(r.out.count(QLatin1Char('\n')) >= 11 + 4, true);
    const double avg = summaryFigure(r.out, QStringLiteral("average gamma: ([0-9.]+)"));
    // "average gamma: 2.20 against 2.40 (-0.20: ...)", or "(on target)" for no error.
    const double err =
        r.out.contains(QLatin1String(" (on target)\n"))
            ? 0.0
            : summaryFigure(r.out, QStringLiteral("against [0-9.]+ \\(([-+][0-9.]+):"));
    // The tolerance of 0.015 accepts the two-decimal rounding of the printed figures, such as 2.20
    // for a computed 2.196, but not a gamma off by 0.02.
    QVERIFY2(std::fabs(avg - gamma) < 0.015, qPrintable(r.out));
    QVERIFY2(std::fabs(err - error) < 0.015, qPrintable(r.out));
}

void TstMeasureTool::badCommandLineSendsNothing_data() {
    QTest::addColumn<QStringList>("args");
    // The placeholder LEVELS in the row's arguments becomes a path in the test's folder. With no
    // file text it names none.csv, which is never created.
    QTest::addColumn<QString>("file"); // written as levels.csv when not empty
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown series") << QStringList{"measure", "greyscale"} << ""
                                    << "greyscale";
    QTest::newRow("free list with a bad row")
        << QStringList{"measure", "LEVELS", "--meter", "simulated"}
        << "white,100%,100%,100%\nred,100%,0%\nblue,0%,0%,100%\n"
        << "levels.csv:2";
    QTest::newRow("--display unknown key")
        << QStringList{"measure",   "grayscale", "--meter",
                       "simulated", "--display", "gamma=2.2,sharpness=3"}
        << ""
        << "sharpness";
    QTest::newRow("--display value out of range")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--display", "gamma=9"} << ""
        << "gamma=9 is out of range";
    QTest::newRow("--display without the simulated meter")
        << QStringList{"measure", "grayscale", "--display", "gamma=2.2"} << ""
        << "--meter simulated";
    QTest::newRow("window size the generator lacks")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--window", "11"} << ""
        << "--window";
    QTest::newRow("unknown target")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--target", "pq"} << ""
        << "--target";
    QTest::newRow("unknown meter") << QStringList{"measure", "grayscale", "--meter", "i1"} << ""
                                   << "--meter";
    // A header line of the file would end at the line break, and its rest read back as a row.
    QTest::newRow("correction path with a line break")
        << QStringList{"measure", "grayscale", "--correction", "my\nmeter.ccss"} << ""
        << "--correction: the value holds a control character";
    QTest::newRow("spotread path with a tab")
        << QStringList{"measure", "grayscale", "--spotread", "/usr/bin/spot\tread"} << ""
        << "--spotread: the value holds a control character";
    // The value is not echoed whole: the message would bury what it says.
    QTest::newRow("--display of 120 KB")
        << QStringList{"measure",   "grayscale", "--meter",
                       "simulated", "--display", "gamma=" + QString(120000, QLatin1Char('9'))}
        << "" << QString::fromUtf8("9999\u2026 is not a number");
    QTest::newRow("--retake without --resume")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--retake", "2"} << ""
        << "--resume FILE";
    QTest::newRow("--resume of no file")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--resume", "LEVELS"} << ""
        << "--resume";
}

void TstMeasureTool::badCommandLineSendsNothing() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // Only rows that name LEVELS get a path. The free-list row writes its text first, and the
    // --resume row gets a path to a file that does not exist.
    const int levels = args.indexOf(QStringLiteral("LEVELS"));
    if (levels >= 0)
        args.replace(levels, file.isEmpty()
                                 ? dir.filePath(QStringLiteral("none.csv"))
                                 : WriteTestFile(dir, QStringLiteral("levels.csv"), file.toUtf8()));
    // The pseudo-terminal stands in for a generator on --port and records every byte written to
    // it. The tool is given that port even though it must refuse before ever using it.
    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r = runTool(QStringList{"--port", pty.slavePath()} + args);
    // Exit code 2 is what every refused command line here must give, whichever option is at fault.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err.left(2000)));
    // Standard error must stay under 1000 characters. For the 120 KB --display row, this fails if
    // the value is echoed in full.
    QVERIFY2(r.err.size() < 1000, qPrintable(QString::number(r.err.size())));
    // Not even the version query: the port was never opened.
    QVERIFY(pty.received().isEmpty());
}

void TstMeasureTool::overPseudoTerminalAndColverify() {
    PtyGenerator pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    const QString ti3 = dir.filePath(QStringLiteral("measured.ti3"));
    const QString csv = dir.filePath(QStringLiteral("measured.csv"));
    const QString target = dir.filePath(QStringLiteral("target.ti3"));
    // The display has a power law of 2.2 with a raised black, so its readings are off target. That
    // is what lets the later checks compare nonzero ΔE2000 figures with colverify's, not zeros.
    const ToolResult r = runTool({"--port", pty.slavePath(), "measure", "grayscale", "--meter",
                                  "simulated", "--display", "gamma=2.2,eotf=gamma,black=0.05",
                                  "--ti3", ti3, "--target-ti3", target, "--csv", csv});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The generator behind the port got every patch: window size once, 11 colour windows.
    const QStringList words = pty.hxt().transcript;
    QCOMPARE(words.count(QStringLiteral("UColorWin")), 11);
    QCOMPARE(words.count(QStringLiteral("WSize10")), 1);
    // The summary's figures are the ones the file gives back.
    const MeasureRead back = ReadMeasureCsv(csv);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.run.readings.size(), 11);
    // Both files name the program that wrote them, as the window's do.
    QVERIFY2(back.run.header.programVersion.startsWith(QLatin1String("hxt2416 ")),
             qPrintable(back.run.header.programVersion));
    QVERIFY(fileBytes(ti3).contains("ORIGINATOR \"hxt2416 "));
    // The reference figures are recomputed from the CSV the program wrote. A summary that
    // disagreed with its own file would fail here by more than 0.006, the two-decimal rounding
    // with a small margin.
    const Results ours = ComputeResults(back.run.readings, back.run.header.target);
    const double shownMax = shownMaxDeltaE(r.out);
    QVERIFY2(std::fabs(shownMax - ours.summary.maxDeltaE) < 0.006, qPrintable(r.out));

    const QString colverify = QStandardPaths::findExecutable(QStringLiteral("colverify"));
    // QSKIP ends the test here as skipped. The pseudo-terminal, CSV and summary checks above have
    // already run and passed by then.
    if (colverify.isEmpty())
        QSKIP("colverify is not installed (Debian package argyll)");
    QProcess verify;
    verify.start(colverify, {"-k", "-n", "-v2", target, ti3});
    QVERIFY(verify.waitForFinished(20000));
    const QString text = QString::fromLocal8Bit(verify.readAllStandardOutput());
    QCOMPARE(verify.exitCode(), 0);
    // One line per patch, "N: L a b <=> L a b  de E", then the totals.
    const QRegularExpression patchLine(QStringLiteral("^(\\d+): .* de ([0-9.]+)$"),
                                       QRegularExpression::MultilineOption);
    int compared = 0;
    for (auto it = patchLine.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // colverify numbers patches from 1; ours.rows is indexed from 0. A number outside the 11
        // rows fails before at() is called.
        const int row = m.captured(1).toInt() - 1;
        QVERIFY(row >= 0 && row < ours.rows.size());
        QVERIFY2(std::fabs(m.captured(2).toDouble() - ours.rows.at(row).deltaE) < 0.01,
                 qPrintable(QStringLiteral("patch %1: colverify %2, ours %3")
                                .arg(row + 1)
                                .arg(m.captured(2))
                                .arg(ours.rows.at(row).deltaE)));
        ++compared;
    }
    // Exactly 11 patch lines must have matched. Fewer would mean some patches went unjudged by
    // colverify, and the loop above would have passed on those it did see.
    QCOMPARE(compared, 11);
    // The totals line gives peak and average CIEDE2000 over all patches. Both are compared with
    // our summary within 0.01, the same tolerance as the per-patch figures.
    const QRegularExpressionMatch total =
        QRegularExpression(QStringLiteral("Total errors \\(CIEDE2000\\): *peak = ([0-9.]+), avg = "
                                          "([0-9.]+)"))
            .match(text);
    QVERIFY2(total.hasMatch(), qPrintable(text));
    QVERIFY(std::fabs(total.captured(1).toDouble() - ours.summary.maxDeltaE) < 0.01);
    QVERIFY(std::fabs(total.captured(2).toDouble() - ours.summary.averageDeltaE) < 0.01);
    QVERIFY(ours.summary.maxDeltaE > 0.5); // a display that is wrong, judged alike
}

void TstMeasureTool::meterFailureExitCode() {
    // A spotread that is not there: the port was opened, nothing was measured, exit 6.
    const ToolResult r =
        runTool({"--virtual", "measure", "grayscale", "--spotread", "/nonexistent/spotread"});
    // Exit 6 sets a meter that cannot start apart from a refused command line (2). The message
    // must name the spotread path it tried.
    QCOMPARE(r.exitCode, 6);
    QVERIFY2(r.err.contains(QLatin1String("/nonexistent/spotread")), qPrintable(r.err));
}

void TstMeasureTool::waitingForSpotreadIsSaidAtOnce_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("interrupt"); // Ctrl+C once the line is out: the stand-in never ends
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("after"); // what standard error says after it
    QTest::newRow("hangs") << QByteArray("hang") << true << 7 << "interrupted";
    QTest::newRow("no instrument")
        << QByteArray("noinstrument") << false << 6 << "No instrument at port 1";
    QTest::newRow("finds it") << QByteArray("reading") << false << 0 << "";
}

// spotread can stay silent for its whole deadline: the wait is said while it lasts, not after.
void TstMeasureTool::waitingForSpotreadIsSaidAtOnce() {
    QFETCH(QByteArray, scenario);
    QFETCH(bool, interrupt);
    QFETCH(int, exitCode);
    QFETCH(QString, after);
    const QString waiting =
        QStringLiteral("hxt2416: waiting for spotread to find the meter (up to 20 s)\u2026");
    QProcessEnvironment env = HeadlessEnvironment();
    // The environment starts from HeadlessEnvironment, as every other run here does, with only the
    // scenario added.
    env.insert(QStringLiteral("FAKE_SPOTREAD_SCENARIO"), QString::fromLatin1(scenario));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(HXT2416_BINARY),
               {"--virtual", "--quiet", "measure", "grayscale", "--meter", "spotread", "--spotread",
                HXT_FAKE_SPOTREAD});
    // Reading standard error makes waitForReadyRead wake on what the tool writes there, which is
    // where the waiting line goes.
    tool.setReadChannel(QProcess::StandardError);
    QVERIFY(tool.waitForStarted(10000));
    QByteArray err;
    // Bytes are collected until the first line break. Each wait for more data gives up after 10 s,
    // so a tool that says nothing ends the loop and fails the comparison below.
    while (!err.contains('\n') && tool.waitForReadyRead(10000))
        err += tool.readAllStandardError();
    // The first line of standard error must be the waiting line exactly, and must arrive before
    // the run ends.
    QCOMPARE(QString::fromUtf8(err.left(err.indexOf('\n'))), waiting);
    if (interrupt) {
        // In the hang row the tool must still be running once the line has arrived. This proves
        // the line was printed during the wait and not on the way out; SIGINT then ends it.
        QCOMPARE(tool.state(), QProcess::Running);
        ::kill(pid_t(tool.processId()), SIGINT);
    }
    QVERIFY(tool.waitForFinished(30000));
    err += tool.readAllStandardError();
    const QString text = QString::fromUtf8(err);
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(text));
    // The waiting line appears once only, even when the wait ends in failure or interruption.
    QCOMPARE(text.count(waiting), 1);
    // `after` is searched for from the end of the waiting line's length onward. For the "finds it"
    // row `after` is empty, and indexOf of an empty string returns its start position
    // (waiting.size(), above 0), so only the exit code and the single waiting line are checked
    // there.
    QVERIFY2(text.indexOf(after, waiting.size()) > 0, qPrintable(text));
}

// Each file the run would write is checked before the port opens: a run must not measure for
// minutes and then find it cannot keep what it read, nor write one file over another.
void TstMeasureTool::outputsRefusedBeforeThePortOpens_data() {
    // Paths use two placeholders: DIR is the temporary folder's path and DIRNAME its last
    // component. DIR/../DIRNAME/new.ti3 thus leads back to DIR/new.ti3 by another route.
    QTest::addColumn<QStringList>("files"); // option, path; DIR is the test's folder
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("needsUser"); // not as root: root writes in any folder
    QTest::newRow("missing folder")
        << QStringList{"--csv", "DIR/missing/run.csv"} << "there is no folder DIR/missing" << false;
    QTest::newRow("a file where the folder should be")
        << QStringList{"--ti3", "DIR/plain.txt/run.ti3"} << "DIR/plain.txt is not a folder"
        << false;
    // /proc refuses new files even to root, so this row checks the folder test on any account,
    // including the root one that skips the read-only row.
    QTest::newRow("folder taking no file, even from root")
        << QStringList{"--csv", "/proc/run.csv"} << "--csv /proc/run.csv: the folder /proc"
        << false;
    QTest::newRow("read-only folder") << QStringList{"--csv", "DIR/locked/run.csv"}
                                      << "--csv DIR/locked/run.csv: the folder" << true;
    QTest::newRow("a folder as the file")
        << QStringList{"--csv", "DIR/locked"} << "--csv DIR/locked: not a regular file" << false;
    QTest::newRow("--csv and --ti3 the same file by another name")
        << QStringList{"--csv", "DIR/run.csv", "--ti3", "DIR/./run.csv"}
        << "--csv DIR/run.csv and --ti3 DIR/./run.csv are the same file" << false;
    // Neither path exists yet, so the two must be found to be the same file from their folders and
    // names, not from an existing file.
    QTest::newRow("--ti3 and --target-ti3 the same new file")
        << QStringList{"--ti3", "DIR/new.ti3", "--target-ti3", "DIR/../DIRNAME/new.ti3"}
        << "--ti3 DIR/new.ti3 and --target-ti3 DIR/../DIRNAME/new.ti3 are the same file" << false;
    // link.ti3 is a symbolic link to run.csv made in the test, so the two names differ but lead to
    // one file.
    QTest::newRow("a link to the other output")
        << QStringList{"--csv", "DIR/run.csv", "--target-ti3", "DIR/link.ti3"}
        << "--csv DIR/run.csv and --target-ti3 DIR/link.ti3 are the same file" << false;
    QTest::newRow("the free list being measured")
        << QStringList{"--csv", "DIR/levels.csv"}
        << "the series DIR/levels.csv and --csv DIR/levels.csv are the same file" << false;
    // The resumed file counts as an output too. --retake 1 lets the resume get past "every patch
    // measured already", so the clash with --ti3 is what must stop it.
    QTest::newRow("--resume and --ti3 the same file")
        << QStringList{"--resume", "DIR/run.csv", "--retake", "1", "--ti3", "DIR/link.ti3"}
        << "--resume DIR/run.csv and --ti3 DIR/link.ti3 are the same file" << false;
}

void TstMeasureTool::outputsRefusedBeforeThePortOpens() {
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QFETCH(bool, needsUser);
    // The read-only row depends on permissions that root ignores, so it runs only for other users.
    if (needsUser && ::geteuid() == 0)
        QSKIP("root writes in a folder without write permission; the /proc row covers root");
    QTemporaryDir dir;
    const QString levels = WriteTestFile(dir, QStringLiteral("levels.csv"), "a,20%\nb,80%\n");
    WriteTestFile(dir, QStringLiteral("plain.txt"), "text\n");
    const QString run = dir.filePath(QStringLiteral("run.csv"));
    // A finished three-patch run gives the --resume row a real file and link.ti3 a target. Its
    // bytes are kept so the test can show no refused run touched it.
    QVERIFY(measureWhole(QStringLiteral("grayscale-3"), run));
    QVERIFY(QFile::link(run, dir.filePath(QStringLiteral("link.ti3"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    // Owner read and search only, with no write permission: files can be looked up in the folder
    // but not created there.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    const QString dirName = QFileInfo(dir.path()).fileName();
    // DIRNAME is replaced before DIR, because DIR is its prefix. In the other order, "DIRNAME"
    // would become the folder's path followed by "NAME".
    for (QString &f : files)
        f.replace(QLatin1String("DIRNAME"), dirName).replace(QLatin1String("DIR"), dir.path());
    message.replace(QLatin1String("DIRNAME"), dirName).replace(QLatin1String("DIR"), dir.path());
    const QByteArray before = fileBytes(run);

    PtyGenerator pty;
    QVERIFY(pty.isValid());
    // Only the free-list row names levels.csv among its outputs; there the series itself is that
    // file, so the clash is between the series and --csv.
    const QString series = files.contains(levels) ? levels : QStringLiteral("grayscale-3");
    QStringList args{"--port", pty.slavePath(), "measure", series, "--meter", "simulated"};
    if (files.constFirst() == QLatin1String("--resume"))
        args.replace(3, QStringLiteral("grayscale-3"));
    // The output options come after the series and meter, as a user would type them.
    const ToolResult r = runTool(args + files);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(pty.received().isEmpty());
    // run.csv must be byte for byte as it was, and new.ti3 must not exist. Together with the empty
    // pseudo-terminal record, this shows the refusal came before anything was opened or written.
    QCOMPARE(fileBytes(run), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("new.ti3"))));
}

// The writer's rows, with header values that would break a line, read back with the reader.
void TstMeasureTool::appendedRowsReadBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.csv"));
    MeasureRun run;
    run.header.series = QStringLiteral("grayscale-3");
    run.header.meter = QStringLiteral("spotread");
    // The correction path holds a line break, and the observer ends in a carriage return. Either
    // one written bare would end its header line early and leave the rest to be read as a row.
    run.header.meterArguments = {QStringLiteral("-X"), QStringLiteral("a\nb.ccss")};
    run.header.correction = QStringLiteral("a\nb.ccss");
    run.header.observer = QStringLiteral("1931_2\r");
    Reading first;
    // The name holds a comma and quotes, and starts with '#'. Written bare, it would split into
    // extra cells or be skipped as a header line by readers such as csvCells and firstRows.
    first.patch = QStringLiteral("#1, \"dark\"");
    first.xyz = {0.1, 0.2, 0.3};
    first.time = QDateTime::currentDateTimeUtc();
    first.words = {3, 4};
    Reading second = first;
    second.patch = QStringLiteral("=white");
    second.percent = {100, 100, 100};
    second.codes = {940, 940, 940};
    second.xyz = {95.047, 100, 108.883};
    // The run starts with one reading, so start() writes the header and that row. The two appends
    // make the order first, second, first, which the read-back must keep.
    run.readings = {first};

    MeasureCsvAppender csv;
    QString error;
    QVERIFY2(csv.start(path, run, &error), qPrintable(error));
    QVERIFY2(csv.append(second, &error), qPrintable(error));
    QVERIFY2(csv.append(first, &error), qPrintable(error));
    // Readable while still open: that is what a crash leaves.
    MeasureRead read = ReadMeasureCsv(path);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.run.readings.size(), 3);
    QCOMPARE(differingReading(read.run.readings, {first, second, first}), QString());
    QCOMPARE(read.run.header.series, run.header.series);
    QCOMPARE(read.run.header.meterArguments.size(), 2);
    // The line break must not survive in the header value read back, yet the value must still
    // begin with what preceded it.
    QVERIFY(!read.run.header.correction.contains(QLatin1Char('\n')));
    QVERIFY(read.run.header.correction.startsWith(QLatin1Char('a')));
    // Only the first six characters are checked. Whatever becomes of the trailing carriage return,
    // the observer name must come back intact.
    QCOMPARE(read.run.header.observer.left(6), QStringLiteral("1931_2"));
    csv.close();
    // append() after close() must report failure instead of writing.
    QVERIFY(!csv.append(first, &error));
}

// The rows are in the file while the run goes on, not only at its end.
void TstMeasureTool::fileGrowsReadingByReading() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.csv"));
    int rowsWhileRunning = -1;
    bool readable = false;
    QTimer poll;
    // --settle 1500 spaces the three readings well apart, so a 20 ms poll has time to see the file
    // between them.
    const ToolResult r = RunToolProcess(QStringLiteral(HXT2416_BINARY),
                                        {"--virtual", "--quiet", "measure", "grayscale-3",
                                         "--meter", "simulated", "--settle", "1500", "--csv", path},
                                        [&](QProcess &process) {
                                            // Every tick reads the file as a separate reader
                                            // would. Ticks are ignored until the file parses with
                                            // at least one reading while the process is still
                                            // running; the first such tick records the count and
                                            // stops the timer.
                                            QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
                                                const MeasureRead read = ReadMeasureCsv(path);
                                                if (!read.ok || read.run.readings.isEmpty() ||
                                                    process.state() != QProcess::Running)
                                                    return;
                                                rowsWhileRunning = read.run.readings.size();
                                                readable = true;
                                                poll.stop();
                                            });
                                            poll.start(20);
                                        });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(readable);
    // One or two of three readings, seen while the process ran, shows rows reach the file as they
    // are measured. Three would show nothing, since that is also what the end leaves.
    QVERIFY2(rowsWhileRunning >= 1 && rowsWhileRunning < 3,
             qPrintable(QString::number(rowsWhileRunning)));
    // The end rewrites it whole with the results.
    const QByteArray done = fileBytes(path);
    QCOMPARE(readRun(path).readings.size(), 3);
    // The cell ",6504," appears only in the result columns written by the final rewrite, so it
    // must be there once the run has ended.
    QVERIFY2(done.contains(",6504,"), done.constData());
}

// A full disk as the process sees it: a file size limit makes the write fail (EFBIG), for any
// user. The run stops, keeps what it wrote, and the line it prints completes the file.
void TstMeasureTool::writeFailureKeepsTheReadingsAndSaysHowToResume() {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    // An uninterrupted run of the same series is the reference that the kept rows, and later the
    // resumed file, must match.
    QVERIFY(measureWhole(QStringLiteral("grayscale-21"), whole));
    // A name the shell must be given quoted.
    const QString path = dir.filePath(QStringLiteral("run 'one'.csv"));
    QProcess process;
    process.setProcessEnvironment(HeadlessEnvironment());
    // A 1600-byte limit and --settle 1 let some of the 21 readings reach the file before a write
    // fails.
    const ToolResult r = runLimited(1600, {"--virtual", "--quiet", "measure", "grayscale-21",
                                           "--meter", "simulated", "--settle", "1", "--csv", path});
    const QString err = r.err;
    QCOMPARE(r.exitCode, 9);
    QVERIFY2(err.contains(QStringLiteral("cannot write %1: File too large").arg(path)),
             qPrintable(err));
    const MeasureRead kept = ReadMeasureCsv(path);
    QVERIFY2(kept.ok, qPrintable(kept.error));
    const int n = kept.run.readings.size();
    // Between one and twenty readings kept means the failure came partway through: the file was
    // neither lost nor written complete.
    QVERIFY2(n > 0 && n < 21, qPrintable(QString::number(n)));
    const QVector<Reading> all = readRun(whole).readings;
    QCOMPARE(differingReading(kept.run.readings, all.mid(0, n)), QString());
    QVERIFY2(err.contains(QStringLiteral("keeps %1 of 21 readings").arg(n)), qPrintable(err));

    // MultilineOption lets $ end at the hint's own line break, so the capture is just the printed
    // command.
    const QRegularExpressionMatch hint =
        QRegularExpression(QStringLiteral("to measure the rest: (.*)$"),
                           QRegularExpression::MultilineOption)
            .match(err);
    QVERIFY2(hint.hasMatch(), qPrintable(err));
    QVERIFY2(hint.captured(1).contains(QLatin1String("--resume")), qPrintable(err));
    // The printed command is run through /bin/sh exactly as a user would paste it. It must
    // complete the same file so that it equals the uninterrupted run, all 21 readings.
    const ToolResult resumed = RunToolProcess(QStringLiteral("/bin/sh"), {"-c", hint.captured(1)});
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err));
    QCOMPARE(differingReading(readRun(path).readings, all), QString());
}

// The rows fit, the file with its results at the end does not: the file as it was measured stays,
// and the reason is the system's, not "Unknown error".
void TstMeasureTool::failedRewriteAtTheEndKeepsEveryReading() {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY(measureWhole(QStringLiteral("grayscale"), whole));
    const MeasureRun done = readRun(whole);
    const QString live = dir.filePath(QStringLiteral("live.csv"));
    {
        MeasureCsvAppender csv;
        QString error;
        QVERIFY2(csv.start(live, MeasureRun{done.header, done.readings}, &error),
                 qPrintable(error));
    }
    const qint64 rows = QFileInfo(live).size(), final = QFileInfo(whole).size();
    // The final file must be over 200 bytes larger than the rows-only one. Halfway between the two
    // then leaves about 100 bytes of room on each side: the rows fit, the full rewrite does not.
    QVERIFY(rows + 200 < final);

    const QString path = dir.filePath(QStringLiteral("run.csv"));
    const ToolResult r =
        runLimited((rows + final) / 2, {"--virtual", "--quiet", "measure", "grayscale", "--meter",
                                        "simulated", "--csv", path});
    QCOMPARE(r.exitCode, 9);
    QVERIFY2(r.err.contains(QStringLiteral("cannot write %1: File too large").arg(path)),
             qPrintable(r.err));
    // The run still holds every reading of the series even though its final rewrite failed.
    QCOMPARE(differingReading(readRun(path).readings, done.readings), QString());
    // No half-written copy is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

void TstMeasureTool::judgedOnAMeasuredWhite_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("display");
    // readsAWhite marks series that start by reading the reference white named by
    // ReferenceWhiteName. The grayscale series has a 100% patch of its own and reads no extra one.
    QTest::addColumn<bool>("readsAWhite"); // the series has none of its own
    QTest::addColumn<bool>("wrong");       // maximum ΔE2000 above 1
    // Judged against a white estimated from its brightest grey through the target (the white
    // files without one still get), the fault would not show: maximum below 0.5.
    QTest::addColumn<bool>("hiddenByAnEstimate");
    // A power law of 2.2 against BT.1886's 2.4: shadows lifted. An estimated white (158 cd/m²
    // where the display has 100) bent the target up to meet them.
    const QString lifted = QStringLiteral("eotf=gamma,gamma=2.2");
    QTest::newRow("near-black, lifted shadows") << "near-black" << lifted << true << true << true;
    QTest::newRow("grayscale, lifted shadows") << "grayscale" << lifted << false << true << false;
    QTest::newRow("near-black, ideal") << "near-black"
                                       << "" << true << false << false;
    // A black the target itself allows for (BT.1886 with the display's black).
    QTest::newRow("near-black, raised black on target") << "near-black"
                                                        << "black=0.5" << true << false << false;
    QTest::newRow("primaries-75, ideal") << "primaries-75"
                                         << "" << true << false << false;
}

void TstMeasureTool::judgedOnAMeasuredWhite() {
    QFETCH(QString, series);
    QFETCH(QString, display);
    QFETCH(bool, readsAWhite);
    QFETCH(bool, wrong);
    QFETCH(bool, hiddenByAnEstimate);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QString ti3 = dir.filePath(QStringLiteral("run.ti3"));
    QStringList args{"--virtual", "measure", series,  "--meter", "simulated",
                     "--csv",     csv,       "--ti3", ti3};
    if (!display.isEmpty())
        args << "--display" << display;
    const ToolResult r = runTool(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // No row may mention an estimated white, since every series here reads one.
    QVERIFY2(!r.out.contains(QLatin1String("estimated")), qPrintable(r.out));
    const double shownMax = shownMaxDeltaE(r.out);
    // Faulty displays must show a maximum above 1 and sound ones below 0.01: far apart, so
    // rounding cannot put a row on the wrong side.
    QVERIFY2(wrong ? shownMax > 1 : shownMax < 0.01, qPrintable(r.out));

    const MeasureRun run = readRun(csv);
    QVERIFY(!run.readings.isEmpty());
    const Results results = ComputeResults(run.readings, run.header.target);
    // Recomputed from the file, every row must count its white as measured, whether it came from
    // the series' own 100% patch or from the extra reading.
    QVERIFY(results.summary.whiteMeasured);
    QCOMPARE(run.readings.constFirst().patch == ReferenceWhiteName(), readsAWhite);
    const Ti3Table table = ParseTi3(fileBytes(ti3));
    QVERIFY2(table.ok, qPrintable(table.error));
    // The .ti3 names sample 1 as its reference white only when that first row is the extra white.
    // Otherwise the keyword is absent, and value() gives the empty string.
    QCOMPARE(table.keywords.value(QStringLiteral("REFERENCE_WHITE_SAMPLE_ID")),
             readsAWhite ? QStringLiteral("1") : QString());
    if (hiddenByAnEstimate) {
        // Dropping the first reading removes the white, so the same readings are judged on an
        // estimate. A maximum below 0.5 then shows the estimate would have hidden the fault.
        const Results estimated = ComputeResults(run.readings.mid(1), run.header.target);
        QVERIFY(!estimated.summary.whiteMeasured);
        QVERIFY2(estimated.summary.maxDeltaE < 0.5,
                 qPrintable(QString::number(estimated.summary.maxDeltaE)));
    }
    if (readsAWhite) {
        // The white's luminance in the .ti3 is the reading's own.
        const QStringList luminance =
            table.keywords.value(QStringLiteral("LUMINANCE_XYZ_CDM2")).split(QLatin1Char(' '));
        QCOMPARE(luminance.size(), 3);
        QVERIFY(std::fabs(luminance.at(1).toDouble() - run.readings.constFirst().xyz.Y) < 1e-5);
    }
}

void TstMeasureTool::resumeCompletesACutFile_data() {
    QTest::addColumn<QString>("series");
    // patches is the number of colour windows a full run sends. near-black has 12: the reference
    // white and then 11 others.
    QTest::addColumn<int>("patches");
    QTest::addColumn<int>("rows");
    QTest::newRow("no reading yet") << "grayscale" << 11 << 0;
    QTest::newRow("after the first") << "grayscale" << 11 << 1;
    QTest::newRow("one short") << "grayscale" << 11 << 10;
    // The reference white read first is a patch like any other.
    QTest::newRow("near-black, no reading yet") << "near-black" << 12 << 0;
    QTest::newRow("near-black, after the reference white") << "near-black" << 12 << 1;
    QTest::newRow("near-black, halfway") << "near-black" << 12 << 6;
}

// A run cut after N readings and resumed gives the file an uninterrupted run gives, and
// measures only the patches that were missing.
void TstMeasureTool::resumeCompletesACutFile() {
    QFETCH(QString, series);
    QFETCH(int, patches);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY(measureWhole(series, whole));
    const QString path =
        WriteTestFile(dir, QStringLiteral("cut.csv"), firstRows(fileBytes(whole), rows));
    QCOMPARE(readRun(path).readings.size(), rows);
    const QString ti3 = dir.filePath(QStringLiteral("cut.ti3"));

    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r = runTool({"--port", pty.slavePath(), "measure", series, "--meter",
                                  "simulated", "--resume", path, "--ti3", ti3});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Only the missing patches may be sent to the generator, e.g. 12 - 6 = 6 colour windows for
    // near-black cut halfway.
    QCOMPARE(pty.hxt().transcript.count(QStringLiteral("UColorWin")), patches - rows);
    const MeasureRun done = readRun(path);
    // The resumed file must equal the uninterrupted one row for row. Only the simulated meter's
    // identical readings make this exact comparison possible.
    QCOMPARE(differingReading(done.readings, readRun(whole).readings), QString());
    // The .ti3 must hold every patch of the series, not just those measured in this resumed run.
    QVERIFY(fileBytes(ti3).contains("NUMBER_OF_SETS " + QByteArray::number(patches)));
    // The result columns are the whole run's.
    QVERIFY(fileBytes(path).contains(",6504,"));
    QVERIFY2(!r.out.contains(QLatin1String("estimated")), qPrintable(r.out));
}

// A near-black run written before series read their white: resumed, only the white is read, it
// takes its place first, and the run is judged on it.
void TstMeasureTool::resumeOfAFileWithoutItsWhiteReadsIt() {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY(measureWhole(QStringLiteral("near-black"), whole));
    QByteArray old;
    // Dropping each line that starts with the reference white's name and a comma leaves
    // near-black's other 11 readings, as a file from before the extra white would be.
    for (const QByteArray &line : fileBytes(whole).split('\n'))
        if (!line.startsWith(ReferenceWhiteName().toUtf8() + ','))
            old += line + '\n';
    const QString path = WriteTestFile(dir, QStringLiteral("old.csv"), old);
    const MeasureRun before = readRun(path);
    QCOMPARE(before.readings.size(), 11);
    QVERIFY(!ComputeResults(before.readings, before.header.target).summary.whiteMeasured);

    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r = runTool({"--port", pty.slavePath(), "measure", "near-black", "--meter",
                                  "simulated", "--resume", path});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Only one colour window may be sent, for the white. The 11 readings already in the file are
    // kept, and the white must land first for the file to equal the whole run.
    QCOMPARE(pty.hxt().transcript.count(QStringLiteral("UColorWin")), 1);
    QVERIFY2(!r.out.contains(QLatin1String("estimated")), qPrintable(r.out));
    QCOMPARE(differingReading(readRun(path).readings, readRun(whole).readings), QString());
}

void TstMeasureTool::resumeRefusesAnotherRun_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Each row gives a run that differs from the resumed grayscale file in one setting. The
    // message must name what differs, and nothing may be sent or written.
    QTest::newRow("another series")
        << QStringList{"measure", "grayscale-21", "--meter", "simulated"}
        << "the file's \"# series: grayscale\", this run's \"# "
           "series: grayscale-21\"";
    QTest::newRow("a field, not the window")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--field"}
        << "the file's \"# window: 10%\", this run's \"# window: field\"";
    QTest::newRow("another display")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--display", "gamma=2.2"}
        << "# meter arguments:";
    QTest::newRow("the other range")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--range", "full"}
        << "other range";
    // No --meter is given here, so this run's meter differs from the file's simulated one.
    QTest::newRow("another meter") << QStringList{"measure", "grayscale", "--display-type", "l"}
                                   << "the file's \"# meter: simulated\"";
    // WHOLE stands for resuming the uninterrupted file itself instead of the four-reading cut.
    QTest::newRow("every patch measured already")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "WHOLE"}
        << "has a reading of every patch already";
    // grayscale has 11 patches, so 12 is out of range; the 3 beside it is valid and must not save
    // the run.
    QTest::newRow("--retake past the last patch")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--retake", "3,12"}
        << "--retake takes patch numbers from 1 to 11";
    QTest::newRow("--resume with --csv")
        << QStringList{"measure", "grayscale", "--meter", "simulated", "--csv", "other.csv"}
        << "leave out --csv";
}

void TstMeasureTool::resumeRefusesAnotherRun() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY(measureWhole(QStringLiteral("grayscale"), whole));
    // The cut keeps four readings, so any run that got past the checks would still have patches to
    // measure and send.
    QString path = WriteTestFile(dir, QStringLiteral("cut.csv"), firstRows(fileBytes(whole), 4));
    // removeOne both drops the placeholder from the arguments and tells whether this row resumes
    // the whole file.
    if (args.removeOne(QStringLiteral("WHOLE")))
        path = whole;
    const QByteArray before = fileBytes(path);
    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r =
        runTool(QStringList{"--port", pty.slavePath()} + args + QStringList{"--resume", path});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(pty.received().isEmpty());
    // A refused resume leaves the file byte for byte as it was.
    QCOMPARE(fileBytes(path), before);
}

// --retake measures the named patches again and replaces their rows; every other row stays as
// it was, even one that reads wrong.
void TstMeasureTool::retakeReplacesOnlyTheNamedRows() {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.csv"));
    QVERIFY(measureWhole(QStringLiteral("grayscale"), whole));
    MeasureRun spoilt = readRun(whole);
    // Rows 2, 4 and 6 counted from 0 are patches 3, 5 and 7. Their Y is made 1.5 times too high so
    // a re-measured row is told apart from a kept one.
    for (int row : {2, 4, 6})
        spoilt.readings[row].xyz.Y *= 1.5;
    const QString path = dir.filePath(QStringLiteral("spoilt.csv"));
    QString error;
    QVERIFY2(WriteMeasureCsv(path, spoilt, &error), qPrintable(error));

    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r = runTool({"--port", pty.slavePath(), "measure", "grayscale", "--meter",
                                  "simulated", "--resume", path, "--retake", "5,3,3"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(pty.hxt().transcript.count(QStringLiteral("UColorWin")), 2);
    const QVector<Reading> right = readRun(whole).readings;
    const QVector<Reading> after = readRun(path).readings;
    QCOMPARE(after.size(), 11);
    for (int row = 0; row < 11; ++row) {
        // Patch 7 (row 6) must still read wrong. Every other row must read as the uninterrupted
        // run's, either because it was never spoilt or because it was retaken.
        const Reading &expected = row == 6 ? spoilt.readings.at(row) : right.at(row);
        QCOMPARE(differingReading({after.at(row)}, {expected}), QString());
        // Rows not retaken keep their original time. Only patches 3 and 5 take the new readings'
        // times.
        if (row != 2 && row != 4)
            QCOMPARE(after.at(row).time, spoilt.readings.at(row).time);
    }
    // The lines printed are the retaken patches', numbered as in the series, under the column
    // line.
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() > 3, qPrintable(r.out));
    QVERIFY2(lines.at(0).contains(QLatin1String("patch")), qPrintable(r.out));
    // The printed rows come in series order, 3 then 5, although --retake named 5 first. Each
    // carries its number in the series, not its place in the retake.
    QVERIFY2(lines.at(1).contains(QRegularExpression(QStringLiteral("^ ?3  gray 20 % "))),
             qPrintable(r.out));
    QVERIFY2(lines.at(2).contains(QRegularExpression(QStringLiteral("^ ?5  gray 40 % "))),
             qPrintable(r.out));
    // The summary line after the two retaken rows counts all 11 readings in the file, not just the
    // two measured.
    QVERIFY2(lines.at(3).startsWith(QLatin1String("readings: 11")), qPrintable(r.out));
}

// A display with one fault: the summary names it first among what to adjust; an ideal display has
// nothing named. Every run prints the column line first and no negative zero anywhere.
void TstMeasureTool::namesTheDisplaysFault_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    // Only the start of the output from "to adjust" on is checked. The ideal rows' text stops
    // mid-line, so the listed thresholds after it may vary.
    QTest::addColumn<QString>("words"); // the summary's lines from "to adjust" on begin so
    // A red gain of 1.06 shows as red 4.7% high in the greys and also moves the white, so the
    // white's offset is listed second.
    QTest::newRow("red gain high") << "red-gain=1.06"
                                   << "bt1886"
                                   << "to adjust, largest error first:\n  red high by 4.7 % in the "
                                      "greys\n  white off target by dx +0.0041, dy 0.0000\n";
    QTest::newRow("blue gain low")
        << "blue-gain=0.95"
        << "bt1886"
        << "to adjust, largest error first:\n  blue low by 4.7 % in the greys\n";
    QTest::newRow("gamma far off") << "eotf=gamma,gamma=2.2"
                                   << "bt1886"
                                   << "to adjust, largest error first:\n  gamma 2.20 against 2.40: "
                                      "too bright in the shadows\n";
    QTest::newRow("ideal display") << ""
                                   << "bt1886"
                                   << "to adjust: nothing found (no error above: grey balance 1 %";
    // Its gamma error is a rounding error below zero, once printed as "-0.00".
    QTest::newRow("ideal display with a black")
        << "black=0.03"
        << "bt1886"
        << "to adjust: nothing found (no error above: grey balance 1 %";
}

void TstMeasureTool::namesTheDisplaysFault() {
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(QString, words);
    QStringList args{"--virtual", "measure",  "grayscale", "--meter",
                     "simulated", "--target", target};
    if (!display.isEmpty())
        args << "--display" << display;
    const ToolResult r = runTool(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const int from = r.out.indexOf(QLatin1String("to adjust"));
    // from > 0 requires the table to come before "to adjust", not merely that the phrase appears.
    QVERIFY2(from > 0 && r.out.mid(from).startsWith(words), qPrintable(r.out));
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    QVERIFY2(lines.constFirst().contains(
                 QRegularExpression(QStringLiteral("^ *# +patch +Y cd/m² +x +y +ΔE2000 +gamma +R % "
                                                   "+G % +B %$"))),
             qPrintable(r.out));
    // Eleven rows, their columns lined up under the column line's.
    for (int i = 1; i <= 11; ++i) {
        QVERIFY2(lines.at(i).size() == lines.constFirst().size(), qPrintable(r.out));
        QVERIFY2(lines.at(i).startsWith(QString::number(i).rightJustified(2)), qPrintable(r.out));
    }
    // The pattern matches a minus sign before a zero with only zeros after the point. "-0.00" is
    // caught, while "-0.05" or "-0.001" are not, because the lookahead finds a nonzero digit.
    QVERIFY2(!r.out.contains(QRegularExpression(QStringLiteral("-0\\.0*(?![0-9]*[1-9])"))),
             qPrintable(r.out));
    // No question mark may appear anywhere in the output, for any display.
    QVERIFY2(!r.out.contains(QLatin1String("?")), qPrintable(r.out));
}

// With --json every line of standard output is one JSON object: one per reading with the figures
// of its CSV row, then the summary; nothing else.
void TstMeasureTool::jsonLinesCarryTheCsvFigures() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    // The primaries series gives eight readings. The display's red gain, raised black and 2.3
    // power law make the figures nonzero, so a figure taken from the wrong column or row would
    // show.
    const ToolResult r =
        runTool({"--virtual", "--json", "measure", "primaries", "--meter", "simulated", "--display",
                 "red-gain=1.06,black=0.02,eotf=gamma,gamma=2.3", "--csv", csv});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QVector<QHash<QString, QString>> rows = csvCells(fileBytes(csv));
    QCOMPARE(rows.size(), 8);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line per CSV row plus the summary line: any other line on standard output fails
    // this count.
    QCOMPARE(lines.size(), rows.size() + 1);
    for (int i = 0; i < rows.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines.at(i).toUtf8(), &error);
        QVERIFY2(doc.isObject(), qPrintable(lines.at(i) + QLatin1Char(' ') + error.errorString()));
        const QJsonObject o = doc.object();
        const QHash<QString, QString> &row = rows.at(i);
        QCOMPARE(o.value("type").toString(), QStringLiteral("reading"));
        // The JSON "patch" is the patch's number in the series, counting from 1. The patch's name
        // goes in "name" and must equal the CSV's patch cell.
        QCOMPARE(o.value("patch").toInt(), i + 1);
        QCOMPARE(o.value("name").toString(), row.value("patch"));
        const QJsonArray levels = o.value("levels").toArray();
        const QJsonArray xyz = o.value("XYZ").toArray();
        const QJsonArray balance = o.value("balance").toArray();
        QCOMPARE(levels.size(), 3);
        QCOMPARE(xyz.size(), 3);
        QCOMPARE(balance.size(), 3);
        // Each JSON figure is paired with the CSV column it must equal. Y is checked twice, as the
        // second XYZ entry and as its own field, against the same cell.
        const QList<std::pair<QJsonValue, QString>> pairs = {
            {levels.at(0), "red %"},
            {levels.at(1), "green %"},
            {levels.at(2), "blue %"},
            {xyz.at(0), "X"},
            {xyz.at(1), "Y"},
            {xyz.at(2), "Z"},
            {o.value("Y"), "Y"},
            {o.value("x"), "x"},
            {o.value("y"), "y"},
            {o.value("deltaE"), "delta E 2000"},
            {o.value("gamma"), "gamma"},
            {o.value("targetGamma"), "target gamma"},
            {balance.at(0), "red balance %"},
            {balance.at(1), "green balance %"},
            {balance.at(2), "blue balance %"}};
        // differingFigure is called a second time only to build the failure message, with the same
        // arguments as the check.
        for (const auto &[json, column] : pairs)
            QVERIFY2(differingFigure(json, row.value(column)).isEmpty(),
                     qPrintable(QStringLiteral("row %1, %2: %3")
                                    .arg(i + 1)
                                    .arg(column, differingFigure(json, row.value(column)))));
    }
    const QJsonObject summary = QJsonDocument::fromJson(lines.constLast().toUtf8()).object();
    QCOMPARE(summary.value("type").toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value("readings").toInt(), 8);
    const Results ours = ComputeResults(readRun(csv).readings, readRun(csv).header.target);
    // The summary figures must equal, exactly, those recomputed from the CSV the same run wrote.
    QCOMPARE(summary.value("maxDeltaE").toDouble(), ours.summary.maxDeltaE);
    QCOMPARE(summary.value("black").toDouble(), ours.summary.black);
    QCOMPARE(summary.value("contrast").toDouble(), ours.summary.contrast);
    const QJsonArray findings = summary.value("findings").toArray();
    QVERIFY2(!findings.isEmpty(), qPrintable(lines.constLast()));
    // The first finding must be about red being high, the fault set by red-gain=1.06 on the
    // display.
    QVERIFY2(findings.at(0).toObject().value("text").toString().startsWith("red high by"),
             qPrintable(lines.constLast()));
    const QJsonArray dxy = summary.value("whiteDxy").toArray();
    QCOMPARE(dxy.size(), 2);
    // The white's dx must exceed 0.003, as the red gain pushes it; dxy holds dx and dy in that
    // order.
    QVERIFY2(dxy.at(0).toDouble() > 0.003, qPrintable(lines.constLast()));
}

// A reading's line waits for the white and black it is judged against, and no longer: a series
// that reads them first prints each row as it is read.
void TstMeasureTool::rowsPrintedOnceTheirFiguresAreFinal_data() {
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("beforeTheEnd");
    // With white and black read first, red can be judged as soon as it is read. With white last,
    // mid can only be printed once all four readings are in.
    QTest::newRow("white and black first") << "white,100%\nblack,0%\nred,100%,0%,0%\nmid,50%\n"
                                           << "red" << true;
    QTest::newRow("white last") << "black,0%\nmid,50%\nred,100%,0%,0%\nwhite,100%\n"
                                << "mid" << false;
}

void TstMeasureTool::rowsPrintedOnceTheirFiguresAreFinal() {
    QFETCH(QString, levels);
    QFETCH(QString, row);
    QFETCH(bool, beforeTheEnd);
    QTemporaryDir dir;
    const QString series = WriteTestFile(dir, QStringLiteral("levels.csv"), levels.toUtf8());
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    // The pattern matches a table row of one-digit patch number, two spaces and the row's name, at
    // the start of a line.
    const QRegularExpression line(QStringLiteral("\\n ?\\d  %1 ").arg(row));
    int readAtFirstSight = -1;
    // --settle 1500 spaces the readings, so the count in the CSV when the row first appears tells
    // whether it was printed before the run's last reading.
    const ToolResult r = RunToolProcess(
        QStringLiteral(HXT2416_BINARY),
        {"--virtual", "measure", series, "--meter", "simulated", "--settle", "1500", "--csv", csv},
        [&](QProcess &process) {
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
                // peek() looks at the buffered output without removing it, so the tool's full
                // output still reaches r.out. Each time output arrives, until the row is first
                // seen, the buffer is searched; the CSV's count at that moment is recorded.
                if (readAtFirstSight < 0 && QString::fromUtf8(process.peek(1 << 20)).contains(line))
                    readAtFirstSight = ReadMeasureCsv(csv).run.readings.size();
            });
        });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(line), qPrintable(r.out));
    // Before the end means fewer than 4 readings were in the file when the row appeared. For white
    // last, the row must wait for all 4.
    QVERIFY2(beforeTheEnd ? readAtFirstSight < 4 : readAtFirstSight == 4,
             qPrintable(QString::number(readAtFirstSight)));
    // Its figures are the final ones, whenever it was printed.
    const QString printed =
        line.match(r.out).capturedStart() >= 0
            ? r.out.mid(line.match(r.out).capturedStart() + 1).section('\n', 0, 0)
            : QString();
    const QStringList cells = printed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QVector<QHash<QString, QString>> rows = csvCells(fileBytes(csv));
    const auto csvRow = std::find_if(rows.cbegin(), rows.cend(),
                                     [&](const auto &c) { return c.value("patch") == row; });
    QVERIFY(csvRow != rows.cend());
    // The row must split into 10 cells. The sixth, index 5, is the ΔE2000 figure, which must equal
    // the CSV's final value rounded to two decimals.
    QVERIFY2(cells.size() == 10, qPrintable(printed));
    QCOMPARE(cells.at(5), QString::number(csvRow->value("delta E 2000").toDouble(), 'f', 2));
}

// A run cut short before its white (a file that could not grow): the rows read are printed, and
// said to be judged against an estimated white.
void TstMeasureTool::cutRunSaysItsWhiteWasEstimated() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.csv"));
    // The same 1600-byte limit as the write-failure test cuts grayscale-21 partway, before its
    // 100% white is read. Without --quiet, the table is printed.
    const ToolResult r = runLimited(1600, {"--virtual", "measure", "grayscale-21", "--meter",
                                           "simulated", "--settle", "1", "--csv", path});
    QCOMPARE(r.exitCode, 9);
    const int kept = readRun(path).readings.size();
    QVERIFY2(kept > 0 && kept < 21, qPrintable(QString::number(kept)));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the column line, the estimated-white note and one line per kept reading may be printed.
    // No summary line follows a cut run.
    QCOMPARE(lines.size(), kept + 2);
    QVERIFY2(lines.at(0).contains(QStringLiteral("ΔE2000")), qPrintable(r.out));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("(no 100 % white was read")), qPrintable(r.out));
    // The last line is the last kept reading, numbered `kept` and right-aligned in two characters.
    QVERIFY2(lines.constLast().startsWith(QString::number(kept).rightJustified(2)),
             qPrintable(r.out));
}

// The test runs without a GUI application object; the tests only start processes and read files.
QTEST_GUILESS_MAIN(TstMeasureTool)
#include "tst_measuretool.moc"
