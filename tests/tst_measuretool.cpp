// hxt2416 measure run as a program: against the in-process virtual generator and against one
// behind a pseudo-terminal, with the simulated meter; bad command lines refused before anything
// is sent; the .ti3 it writes judged by ArgyllCMS's colverify as we judge it.
#include "measure/MeasureFile.h"
#include "sim/PtyGenerator.h"
#include "support/ToolProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

ToolResult runTool(const QStringList &arguments) {
    return RunToolProcess(QStringLiteral(HXT2416_BINARY), arguments);
}

// "gamma: average 2.20, target 2.40, error -0.20" -> 2.20
double summaryFigure(const QString &out, const QString &pattern) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
}

} // namespace

class TstMeasureTool : public QObject {
    Q_OBJECT
private slots:
    void reportsTheGammaItWasGiven_data();
    void reportsTheGammaItWasGiven();
    void badCommandLineSendsNothing_data();
    void badCommandLineSendsNothing();
    void overPseudoTerminalAndColverify();
    void meterFailureExitCode();
};

void TstMeasureTool::reportsTheGammaItWasGiven_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<double>("error");
    QTest::newRow("gamma 2.2 display, BT.1886 target") << "eotf=gamma,gamma=2.2"
                                                       << "bt1886" << 2.2 << -0.2;
    QTest::newRow("gamma 2.6 display, gamma 2.2 target") << "eotf=gamma,gamma=2.6"
                                                         << "gamma:2.2" << 2.6 << 0.4;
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
    QCOMPARE(r.out.count(QLatin1Char('\n')) >= 11 + 4, true);
    const double avg = summaryFigure(r.out, QStringLiteral("average gamma: ([0-9.]+)"));
    const double err = summaryFigure(r.out, QStringLiteral("gamma error: ([-+][0-9.]+)"));
    QVERIFY2(std::fabs(avg - gamma) < 0.015, qPrintable(r.out));
    QVERIFY2(std::fabs(err - error) < 0.015, qPrintable(r.out));
}

void TstMeasureTool::badCommandLineSendsNothing_data() {
    QTest::addColumn<QStringList>("args");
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
}

void TstMeasureTool::badCommandLineSendsNothing() {
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QTemporaryDir dir;
    if (!file.isEmpty())
        args.replace(args.indexOf(QStringLiteral("LEVELS")),
                     WriteTestFile(dir, QStringLiteral("levels.csv"), file.toUtf8()));
    PtyGenerator pty;
    QVERIFY(pty.isValid());
    const ToolResult r = runTool(QStringList{"--port", pty.slavePath()} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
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
    const Results ours = ComputeResults(back.run.readings, back.run.header.target);
    const double shownMax = summaryFigure(r.out, QStringLiteral("maximum ([0-9.]+)"));
    QVERIFY2(std::fabs(shownMax - ours.summary.maxDeltaE) < 0.006, qPrintable(r.out));

    const QString colverify = QStandardPaths::findExecutable(QStringLiteral("colverify"));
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
        const int row = m.captured(1).toInt() - 1;
        QVERIFY(row >= 0 && row < ours.rows.size());
        QVERIFY2(std::fabs(m.captured(2).toDouble() - ours.rows.at(row).deltaE) < 0.01,
                 qPrintable(QStringLiteral("patch %1: colverify %2, ours %3")
                                .arg(row + 1)
                                .arg(m.captured(2))
                                .arg(ours.rows.at(row).deltaE)));
        ++compared;
    }
    QCOMPARE(compared, 11);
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
    QCOMPARE(r.exitCode, 6);
    QVERIFY2(r.err.contains(QLatin1String("/nonexistent/spotread")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TstMeasureTool)
#include "tst_measuretool.moc"
