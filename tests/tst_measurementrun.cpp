// A measurement run without a window, on the in-process virtual generator read by the simulated
// meter: runs judged as a fresh computation would judge them after every reading, pause, stop,
// resume and measuring again, a meter that fails, a target changed during a run, the generator
// held while it measures, and a run saved and opened again.
#include "meter/MeasurementRun.h"
#include "meter/SimulatedMeter.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

// Checks MeasurementRun on a Rig that moves a VirtualSerialPort into a GeneratorSession and puts a
// run on that session. The main check is Difference: the run's incrementally kept Results must
// match ComputeResults over the same readings, figure by figure. Data-driven slots test
// DurationText and UpdateResults directly. The other slots start runs on the simulated meter, wait
// for the finished signal through QSignalSpy, and check readings, signals, state and the session's
// held() text. Reading is registered as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(Reading)

namespace {

// A generator session on one virtual generator and a run on it.
struct Rig {
    // The port is kept as a raw pointer before its ownership moves into the session, so the device
    // can still be reached. ok is true only if discovery found the device, the firmware passed and
    // the session is authorized after settleVersion; every test that uses a Rig checks ok first.
    Rig() {
        auto port = std::make_unique<VirtualSerialPort>();
        ports = port.get();
        ports->addDevice(QStringLiteral("ttyV0"));
        ports->setBaudRate(115200);
        session =
            std::make_unique<GeneratorSession>(std::move(port), std::make_unique<TimerClock>());
        const DiscoveryResult found = session->connectTo(QStringLiteral("ttyV0"));
        session->settleVersion();
        ok = found.found() && found.firmwareOk && session->authorized();
        run = std::make_unique<MeasurementRun>(session.get());
        // The runs tests expect held() to be non-empty while a run is under way and empty once it
        // ends.
        run->setHoldReason(QStringLiteral("measuring"));
    }
    // Returns false on unparseable display text without setting error. Otherwise it returns
    // prepareMeter's result, with any message in error. Tests pass an empty string for the default
    // simulated display.
    bool simulated(const QString &display) {
        const DisplayModelParse parsed = ParseDisplayModel(display);
        if (!parsed.ok)
            return false;
        MeterSettings s;
        s.display = parsed.model;
        return run->prepareMeter(s, &error);
    }
    // Waits for the run under way to end; its `completed`.
    bool waitEnd() {
        // The spy is created before the running() check so that the wait below can catch the end
        // of the run.
        QSignalSpy finished(run.get(), &MeasurementRun::finished);
        // With no run under way nothing would emit finished, so this fails at once instead of
        // waiting 30 s.
        if (!run->running())
            return false;
        // Fails only when the wait times out and the spy recorded nothing.
        if (!finished.wait(30000) && finished.isEmpty())
            return false;
        // The first argument of finished is the completed flag; the tests expect false after a
        // stop or a failing meter.
        return finished.at(0).at(0).toBool();
    }

    bool ok = false;
    QString error;
    VirtualSerialPort *ports = nullptr;
    std::unique_ptr<GeneratorSession> session;
    std::unique_ptr<MeasurementRun> run;
};

// FindSeries' success is not checked here; callers check that the series has patches.
Series NamedSeries(const QString &name) {
    return FindSeries(name).series;
}

// NaN is unequal to itself under ==, so two NaNs count as equal here; other values need exact
// equality, with no tolerance.
bool Same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Every figure bit for bit, NaN equal to NaN.
QString Difference(const Results &a, const Results &b) {
    // Row counts are compared first, so the loop below stays within both vectors.
    if (a.rows.size() != b.rows.size())
        return QStringLiteral("rows %1 / %2").arg(a.rows.size()).arg(b.rows.size());
    for (int i = 0; i < a.rows.size(); ++i) {
        const ReadingResult &x = a.rows.at(i), &y = b.rows.at(i);
        // The array order fixes the figure index in the message: for example, figure 9 is deltaE
        // and figure 14 is targetXyz.Z.
        const double xs[] = {x.Y,         x.xy.x,      x.xy.y,      x.cct,         x.duv,
                             x.signal,    x.targetY,   x.gamma,     x.targetGamma, x.deltaE,
                             x.balance.r, x.balance.g, x.balance.b, x.targetXyz.X, x.targetXyz.Z};
        const double ys[] = {y.Y,         y.xy.x,      y.xy.y,      y.cct,         y.duv,
                             y.signal,    y.targetY,   y.gamma,     y.targetGamma, y.deltaE,
                             y.balance.r, y.balance.g, y.balance.b, y.targetXyz.X, y.targetXyz.Z};
        for (size_t k = 0; k < sizeof xs / sizeof xs[0]; ++k)
            if (!Same(xs[k], ys[k]))
                return QStringLiteral("row %1 figure %2: %3 / %4")
                    .arg(i)
                    .arg(k)
                    .arg(xs[k])
                    .arg(ys[k]);
    }
    // Summary figures follow the same scheme: 0 is averageDeltaE and 7 is contrast.
    const ResultSummary &s = a.summary, &t = b.summary;
    const double ss[] = {s.averageDeltaE, s.maxDeltaE, s.averageGamma, s.averageTargetGamma,
                         s.whiteCct,      s.white,     s.black,        s.contrast};
    const double ts[] = {t.averageDeltaE, t.maxDeltaE, t.averageGamma, t.averageTargetGamma,
                         t.whiteCct,      t.white,     t.black,        t.contrast};
    for (size_t k = 0; k < sizeof ss / sizeof ss[0]; ++k)
        if (!Same(ss[k], ts[k]))
            return QStringLiteral("summary figure %1: %2 / %3").arg(k).arg(ss[k]).arg(ts[k]);
    // Counts, the worst patch name and the measured flags are compared directly.
    if (s.readings != t.readings || s.worstPatch != t.worstPatch ||
        s.whiteMeasured != t.whiteMeasured || s.blackMeasured != t.blackMeasured)
        return QStringLiteral("summary counts or names");
    // An empty string means no difference; tests compare against QString().
    return {};
}

// All three channels get the same percent. With Y = 120 the reading is X = 114.06, Y = 120, Z =
// 130.68.
Reading GreyReading(const QString &name, double percent, double Y) {
    Reading r;
    r.patch = name;
    r.percent = {percent, percent, percent};
    // D65-ish chromaticity, so every figure is defined.
    r.xyz = {Y * 0.9505, Y, Y * 1.089};
    return r;
}

// Takes the percent and xyz unchanged, so a colour's chromaticity is whatever the case supplies.
Reading ColourReading(const QString &name, const Rgb &percent, const Xyz &xyz) {
    Reading r;
    r.patch = name;
    r.percent = percent;
    r.xyz = xyz;
    return r;
}

} // namespace

// QtTest runs each _data slot to feed rows to the slot of the same name.
class TestMeasurementRun : public QObject {
    Q_OBJECT
private slots:
    void durationText_data();
    void durationText();
    void updateResults_data();
    void updateResults();
    void runs_data();
    void runs();
    void pauseStopResume();
    void measureAgain();
    void failingMeter();
    void targetChangedMidRun();
    void saveAndOpen();
};

// Time left is rounded up to whole seconds and shown as minutes:seconds. 59.5 becomes 60, shown as
// 1:00; 60.01 becomes 61, shown as 1:01; 754 is 12 × 60 + 34, shown as 12:34. NaN and infinity
// show a dash.
void TestMeasurementRun::durationText_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown") << qQNaN() << QStringLiteral("–");
    QTest::newRow("endless") << qInf() << QStringLiteral("–");
    QTest::newRow("done") << 0.0 << QStringLiteral("0:00");
    QTest::newRow("late clock") << -3.0 << QStringLiteral("0:00");
    // A fraction left is a second left: "0:00" would say the run is done.
    QTest::newRow("a fraction") << 0.2 << QStringLiteral("0:01");
    QTest::newRow("just under a minute") << 59.5 << QStringLiteral("1:00");
    QTest::newRow("a minute and a bit") << 60.01 << QStringLiteral("1:01");
    QTest::newRow("over ten minutes") << 754.0 << QStringLiteral("12:34");
}

void TestMeasurementRun::durationText() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    // Each row checks one rounding or edge case.
    QCOMPARE(DurationText(seconds), text);
}

// oneRow is what UpdateResults must return: whether only the given row needed judging. Cases that
// change the white or black, or the estimated white, expect false.
void TestMeasurementRun::updateResults_data() {
    QTest::addColumn<QVector<Reading>>("before");
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<int>("row"); // where it goes: at the end or over that row
    QTest::addColumn<bool>("oneRow");

    // Rows 0, 1 and 2 are white, black and 50 %. Row 3 appends to them, row 2 overwrites the 50 %
    // and row 0 overwrites the white.
    const QVector<Reading> whiteFirst{GreyReading("100%", 100, 120), GreyReading("0%", 0, 0.05),
                                      GreyReading("50%", 50, 26)};
    QTest::newRow("a grey after white and black")
        << whiteFirst << GreyReading("25%", 25, 6.1) << 3 << true;
    QTest::newRow("a colour after white and black")
        << whiteFirst << ColourReading("red", {100, 0, 0}, {49, 25, 2.3}) << 3 << true;
    QTest::newRow("a grey measured again")
        << whiteFirst << GreyReading("50%", 50, 27.5) << 2 << true;
    // The white and black are the last ones read: every row is judged against the new one.
    QTest::newRow("white read again") << whiteFirst << GreyReading("100%", 100, 110) << 3 << false;
    QTest::newRow("black read again") << whiteFirst << GreyReading("0%", 0, 0.2) << 3 << false;
    QTest::newRow("white replaced") << whiteFirst << GreyReading("100%", 100, 90) << 0 << false;
    // Without a white, the white is estimated from every grey.
    const QVector<Reading> noWhite{GreyReading("0%", 0, 0.05), GreyReading("50%", 50, 26)};
    QTest::newRow("a grey without white") << noWhite << GreyReading("75%", 75, 60) << 2 << false;
    // With no readings before, the first reading appends at row 0 and cannot be a one-row update.
    QTest::newRow("the first reading")
        << QVector<Reading>{} << GreyReading("100%", 100, 100) << 0 << false;
}

// Each case is run against a BT.1886 target and a plain 2.2 power target, so both kinds of target
// curve are covered.
void TestMeasurementRun::updateResults() {
    QFETCH(QVector<Reading>, before);
    QFETCH(Reading, reading);
    QFETCH(int, row);
    QFETCH(bool, oneRow);
    for (const Target &target : {ParseTarget(QStringLiteral("bt1886")).target,
                                 ParseTarget(QStringLiteral("gamma:2.2")).target}) {
        // The starting results come from a fresh computation, then UpdateResults is applied to
        // them in place.
        Results results = ComputeResults(before, target);
        QVector<Reading> after = before;
        // A row equal to the size appends; any smaller row overwrites that reading.
        if (row == after.size())
            after << reading;
        else
            after[row] = reading;
        QCOMPARE(UpdateResults(&results, after, row, target), oneRow);
        // The updated results must equal a fresh computation of the new readings, bit for bit.
        QCOMPARE(Difference(results, ComputeResults(after, target)), QString());
    }
}

// In the red-gain row, white is 100 × (1 + 0.2 × 0.2126) = 104.252 cd/m². Gamma is NaN there
// because no average gamma is expected from the primaries series.
void TestMeasurementRun::runs_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("white");     // cd/m²
    QTest::addColumn<double>("gamma");     // the average; NaN: none expected
    QTest::addColumn<double>("maxDeltaE"); // at most; negative: at least its magnitude

    // Converts the C strings to QString so that each row fits on one call.
    const auto row = [](const char *name, const char *series, const char *display,
                        const char *target, double white, double gamma, double maxDeltaE) {
        QTest::newRow(name) << QString::fromUtf8(series) << QString::fromUtf8(display)
                            << QString::fromUtf8(target) << white << gamma << maxDeltaE;
    };
    // An empty display is the default simulated display, expected at 100 cd/m² and gamma 2.4.
    row("ideal display, grey scale", "grayscale", "", "bt1886", 100, 2.4, 0.5);
    row("a power gamma display judged as one", "grayscale-5", "eotf=gamma,gamma=2.2,peak=180",
        "gamma:2.2", 180, 2.2, 0.5);
    row("a 2.2 display judged against 2.4", "grayscale-5", "eotf=gamma,gamma=2.2", "gamma:2.4", 100,
        2.2, -1);
    // White gains a fifth of red's share of its luminance (21.26 %).
    row("a red gain shows in the colours", "primaries", "red-gain=1.2", "bt1886", 104.252, qQNaN(),
        -1);
}

// Runs a whole series and checks the results after each reading, then checks the summary against
// the row's white, gamma and delta E bounds.
void TestMeasurementRun::runs() {
    QFETCH(QString, series);
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(double, white);
    QFETCH(double, gamma);
    QFETCH(double, maxDeltaE);

    Rig r;
    QVERIFY(r.ok);
    QVERIFY2(r.simulated(display), qPrintable(r.error));
    const TargetParse t = ParseTarget(target);
    QVERIFY(t.ok);
    r.run->setTarget(t.target);
    const Series s = NamedSeries(series);
    QVERIFY(!s.patches.isEmpty());

    // After every reading the results are those of a fresh computation.
    QVector<int> added;
    QStringList wrong;
    // Mismatches are collected in wrong and checked after the run, so a failure names the reading
    // where it appeared.
    connect(r.run.get(), &MeasurementRun::readingAdded, r.run.get(), [&](int row) {
        added << row;
        const QString d = Difference(r.run->results(), ComputeResults(r.run->readings(), t.target));
        if (!d.isEmpty())
            wrong << QStringLiteral("after reading %1: %2").arg(row).arg(d);
    });
    QSignalSpy progress(r.run.get(), &MeasurementRun::progress);
    // Default loop settings and an empty header are enough to start.
    QVERIFY2(r.run->start(s, LoopSettings{}, MeasureHeader{}, &r.error), qPrintable(r.error));
    // The generator is held while the run measures.
    QVERIFY(r.session->held().size() > 0);
    QVERIFY(r.waitEnd());
    QCOMPARE(r.session->held(), QString());
    QCOMPARE(r.run->state(), MeasurementRun::State::Idle);
    QCOMPARE(wrong, QStringList());

    QVector<int> rows;
    for (int i = 0; i < s.patches.size(); ++i)
        rows << i;
    // Each patch must be added once, in series order.
    QCOMPARE(added, rows);
    QCOMPARE(r.run->readings().size(), s.patches.size());
    // The last progress signal reports n of n.
    QCOMPARE(progress.last().at(0).toInt(), s.patches.size());
    QCOMPARE(progress.last().at(1).toInt(), s.patches.size());
    for (int i = 0; i < s.patches.size(); ++i)
        QCOMPARE(r.run->readings().at(i).patch, s.patches.at(i).name);
    // The header gets the series name and the meter kind even though an empty header was passed
    // in.
    QCOMPARE(r.run->header().series, s.name);
    QCOMPARE(r.run->header().meter, QStringLiteral("simulated"));

    const ResultSummary &sum = r.run->results().summary;
    QCOMPARE(sum.readings, s.patches.size());
    // White must be within 1 %; for a 100 cd/m² white that is 99 to 101.
    QVERIFY2(std::abs(sum.white - white) < white * 0.01, qPrintable(QString::number(sum.white)));
    if (std::isnan(gamma))
        QVERIFY(std::isnan(sum.averageGamma));
    else
        QVERIFY2(std::abs(sum.averageGamma - gamma) < 0.03,
                 qPrintable(QString::number(sum.averageGamma)));
    // The sign of maxDeltaE chooses the bound: 0.5 means at most 0.5, and -1 means at least 1.
    if (maxDeltaE >= 0)
        QVERIFY2(sum.maxDeltaE <= maxDeltaE, qPrintable(QString::number(sum.maxDeltaE)));
    else
        QVERIFY2(sum.maxDeltaE >= -maxDeltaE, qPrintable(QString::number(sum.maxDeltaE)));
}

// Pauses, goes on, stops, and then resumes the same run.
void TestMeasurementRun::pauseStopResume() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.simulated(QString()));
    LoopSettings settings;
    // A 30 ms settle slows each patch, so that the pause and the stop land mid-series.
    settings.settleMs = 30;
    MeasureHeader header;
    header.programVersion = QStringLiteral("test");
    const Series s = NamedSeries(QStringLiteral("grayscale"));
    header.series = s.name; // the series chosen now, as a window would say it
    QSignalSpy added(r.run.get(), &MeasurementRun::readingAdded);
    QSignalSpy states(r.run.get(), &MeasurementRun::stateChanged);
    QVERIFY(r.run->start(s, settings, header, &r.error));
    QCOMPARE(r.run->state(), MeasurementRun::State::Running);

    // A pause takes effect after the patch under way, and nothing is measured meanwhile.
    QVERIFY(added.wait(10000));
    r.run->togglePause();
    // Paused is reached only after the patch under way finishes, so the state is polled.
    QTRY_COMPARE_WITH_TIMEOUT(r.run->state(), MeasurementRun::State::Paused, 10000);
    QCOMPARE(states.last().at(0).value<MeasurementRun::State>(), MeasurementRun::State::Paused);
    const int paused = r.run->readings().size();
    // At least one reading has been taken but not the whole series.
    QVERIFY(paused >= 1 && paused < s.patches.size());
    // Waiting 200 ms while paused must add nothing.
    QTest::qWait(200);
    QCOMPARE(r.run->readings().size(), paused);
    QVERIFY(!r.session->held().isEmpty()); // a paused run keeps the generator

    // Going on, then a stop: the run ends early with what it measured.
    r.run->togglePause();
    // Going on takes effect at once, with no wait for the state.
    QCOMPARE(r.run->state(), MeasurementRun::State::Running);
    QVERIFY(added.wait(10000));
    // The spy exists before stop() so it catches the single finished signal.
    QSignalSpy finished(r.run.get(), &MeasurementRun::finished);
    r.run->stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // The run ended early, so completed is false.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    const int stopped = r.run->readings().size();
    // More readings than at the pause, but still fewer than the series.
    QVERIFY(stopped > paused && stopped < s.patches.size());
    QCOMPARE(r.session->held(), QString());

    // Resumed with other settings: refused, nothing measured.
    LoopSettings other = settings;
    // Changing only field is enough for resume to refuse, with an error that mentions settings.
    other.field = true;
    QString error;
    QVERIFY(!r.run->resume(other, header, &error));
    QVERIFY2(error.contains(QStringLiteral("settings")), qPrintable(error));
    QCOMPARE(r.run->readings().size(), stopped);

    // Resumed as it was: the patches it did not reach, after the ones it has.
    QVERIFY2(r.run->resume(settings, header, &error), qPrintable(error));
    // The resumed run measures only the patches it had not reached, leaving the series in order.
    QVERIFY(r.waitEnd());
    QCOMPARE(r.run->readings().size(), s.patches.size());
    for (int i = 0; i < s.patches.size(); ++i)
        QCOMPARE(r.run->readings().at(i).patch, s.patches.at(i).name);
    QCOMPARE(Difference(r.run->results(), ComputeResults(r.run->readings(), r.run->target())),
             QString());
    // Once every patch is read, resume refuses with an error that begins with "Every patch".
    QVERIFY(!r.run->resume(settings, header, &error));
    QVERIFY2(error.contains(QStringLiteral("Every patch")), qPrintable(error));
}

// Reads one patch again and checks that only that row changes.
void TestMeasurementRun::measureAgain() {
    Rig r;
    QVERIFY(r.ok);
    // With noise: a patch read again reads otherwise.
    const QString display = QStringLiteral("eotf=gamma,gamma=2.2,noise=0.01");
    // The 0.01 noise makes a second reading of the same patch differ.
    QVERIFY(r.simulated(display));
    const Series s = NamedSeries(QStringLiteral("grayscale-5"));
    MeasureHeader now;
    now.series = s.name;
    QVERIFY(r.run->start(s, LoopSettings{}, now, &r.error));
    QVERIFY(r.waitEnd());
    const QVector<Reading> first = r.run->readings();
    const int row = s.patches.size() - 1; // white, which every row is judged against

    QString error;
    // A row equal to the series size is out of range and is refused with an error.
    QVERIFY(!r.run->measureAgain(s.patches.size(), LoopSettings{}, now, &error));
    QVERIFY(!error.isEmpty());
    // Another meter would not give the run's readings.
    QVERIFY(r.simulated(QStringLiteral("eotf=gamma,gamma=2.2,noise=0.01,peak=150")));
    // A meter with a different peak is refused with an error mentioning the meter, and nothing is
    // started.
    QVERIFY(!r.run->measureAgain(row, LoopSettings{}, now, &error));
    QVERIFY2(error.contains(QStringLiteral("meter")), qPrintable(error));
    QVERIFY(!r.run->running());

    // The original display text is restored so the re-measure is accepted.
    QVERIFY(r.simulated(display));
    QSignalSpy changed(r.run.get(), &MeasurementRun::readingChanged);
    QSignalSpy added(r.run.get(), &MeasurementRun::readingAdded);
    QVERIFY2(r.run->measureAgain(row, LoopSettings{}, now, &error), qPrintable(error));
    QVERIFY(r.waitEnd());
    // A re-measure emits readingChanged for its row and no readingAdded.
    QCOMPARE(added.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), row);
    QCOMPARE(r.run->readings().size(), first.size());
    // Rows before the re-measured one keep their exact Y.
    for (int i = 0; i < row; ++i)
        QCOMPARE(r.run->readings().at(i).xyz.Y, first.at(i).xyz.Y);
    QVERIFY(r.run->readings().at(row).xyz.Y != first.at(row).xyz.Y);
    // The new white differs from the first but stays within 5 cd/m² of 100.
    QVERIFY(std::abs(r.run->readings().at(row).xyz.Y - 100) < 5);
    QCOMPARE(Difference(r.run->results(), ComputeResults(r.run->readings(), r.run->target())),
             QString());
}

// Uses a program that fails at once in place of spotread, then checks that the run ends cleanly
// and frees the generator.
void TestMeasurementRun::failingMeter() {
#ifndef Q_OS_UNIX
    QSKIP("the failing meter is a shell script");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("spotread"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script prints an error to stderr and exits with status 1.
    script.write("#!/bin/sh\necho 'Failed to initialise the instrument' >&2\nexit 1\n");
    script.close();
    // Only the owner needs to execute the script.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    Rig r;
    QVERIFY(r.ok);
    MeterSettings settings;
    settings.kind = MeterSettings::Kind::Spotread;
    settings.spotread.program = program;
    // Preparing succeeds; the failure shows only once measuring starts.
    QVERIFY(r.run->prepareMeter(settings, &r.error));
    QSignalSpy finished(r.run.get(), &MeasurementRun::finished);
    QSignalSpy messages(r.run.get(), &MeasurementRun::message);
    // Either outcome is accepted: start refuses with an error, or the run starts and then
    // finishes.
    const bool started =
        r.run->start(NamedSeries(QStringLiteral("grayscale")), LoopSettings{}, {}, &r.error);
    if (started)
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    else
        QVERIFY(!r.error.isEmpty());
    // When the run did start, it ends not completed with a message, the loop's end cause is Meter,
    // and the last message reports 0 patches read.
    if (!finished.isEmpty()) {
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!finished.at(0).at(1).toString().isEmpty());
        QCOMPARE(r.run->loop()->endCause(), MeasurementLoop::EndCause::Meter);
        QVERIFY(messages.last().at(0).toString().contains(QStringLiteral("ended after 0 of")));
    }
    // On both paths the run is idle with no readings and the generator is released.
    QVERIFY(!r.run->running());
    QCOMPARE(r.run->state(), MeasurementRun::State::Idle);
    QVERIFY(r.run->readings().isEmpty());
    QCOMPARE(r.session->held(), QString());
    // The generator is free for the next run.
    QVERIFY(r.simulated(QString()));
    // grayscale-3 has three patches, so three readings prove the next run works.
    QVERIFY(r.run->start(NamedSeries(QStringLiteral("grayscale-3")), LoopSettings{}, {}, &r.error));
    QVERIFY(r.waitEnd());
    QCOMPARE(r.run->readings().size(), 3);
#endif
}

// Changes the target while a run is measuring and checks that every later reading is judged
// against the new one.
void TestMeasurementRun::targetChangedMidRun() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.simulated(QStringLiteral("eotf=gamma,gamma=2.3,black=0.2")));
    LoopSettings settings;
    // A 20 ms settle keeps the run going long enough to change the target mid-run.
    settings.settleMs = 20;
    const Series s = NamedSeries(QStringLiteral("grayscale"));
    QSignalSpy added(r.run.get(), &MeasurementRun::readingAdded);
    QVERIFY(r.run->start(s, settings, {}, &r.error));
    // At least four readings are taken before the change, so there are rows to judge again.
    QTRY_VERIFY_WITH_TIMEOUT(added.size() >= 4, 10000);

    const Target gamma22 = ParseTarget(QStringLiteral("gamma:2.2")).target;
    QSignalSpy reset(r.run.get(), &MeasurementRun::resultsReset);
    // A new target emits resultsReset once and recomputes all readings so far.
    r.run->setTarget(gamma22);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(Difference(r.run->results(), ComputeResults(r.run->readings(), gamma22)), QString());
    // The same target again judges nothing again.
    r.run->setTarget(gamma22);
    // Setting an equal target emits nothing.
    QCOMPARE(reset.size(), 1);

    QVERIFY(r.waitEnd());
    // Readings added after the change cause no further reset; they are judged against gamma 2.2 as
    // they arrive.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(r.run->readings().size(), s.patches.size());
    QCOMPARE(Difference(r.run->results(), ComputeResults(r.run->readings(), gamma22)), QString());
    // Judged against the new target, not the one the run began with.
    const double before = ComputeResults(r.run->readings(), Target{}).summary.averageTargetGamma;
    const double now = r.run->results().summary.averageTargetGamma;
    // The two average target gammas must differ by more than 0.05.
    QVERIFY2(std::abs(now - before) > 0.05,
             qPrintable(QStringLiteral("%1 / %2").arg(now).arg(before)));
}

// Saves a finished run to CSV and opens it in a second run on its own session.
void TestMeasurementRun::saveAndOpen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    Rig r;
    QVERIFY(r.ok);
    // A red gain of 1.05 makes the colours depart from the ideal, so the saved figures are not
    // trivial.
    QVERIFY(r.simulated(QStringLiteral("red-gain=1.05")));
    // The sRGB target is saved with the run and must come back on open.
    const Target srgb = ParseTarget(QStringLiteral("srgb")).target;
    r.run->setTarget(srgb);
    QVERIFY(r.run->start(NamedSeries(QStringLiteral("grayscale-5")), LoopSettings{}, {}, &r.error));
    QVERIFY(r.waitEnd());
    QString error;
    QVERIFY2(r.run->save(path, &error), qPrintable(error));

    Rig other;
    QVERIFY(other.ok);
    QSignalSpy reset(other.run.get(), &MeasurementRun::resultsReset);
    int drawn = 0;
    // drawn holds the reading count only if planned patches, readings and result rows have the
    // same size, and -1 otherwise.
    const auto work = [&drawn](const QVector<Patch> &planned, const QVector<Reading> &readings,
                               const Results &results, HdmiRange) {
        drawn = planned.size() == readings.size() && readings.size() == results.rows.size()
                    ? int(readings.size())
                    : -1;
    };
    // The third argument is left at its default; work is called with what was opened.
    QVERIFY2(other.run->open(path, &error, {}, work), qPrintable(error));
    // grayscale-5 has five patches, so five rows are drawn.
    QCOMPARE(drawn, 5);
    QCOMPARE(reset.size(), 1);
    QCOMPARE(other.run->target().eotf, Eotf::Srgb);
    QCOMPARE(other.run->readings().size(), 5);
    QCOMPARE(other.run->planned().size(), 5);
    QCOMPARE(other.run->header().series, r.run->header().series);
    QCOMPARE(Difference(other.run->results(), ComputeResults(other.run->readings(), srgb)),
             QString());
    // Y must match within 1e-3 relative for values of 1 or more, and 1e-3 absolute below that; for
    // Y = 100 the bound is 0.1.
    for (int i = 0; i < 5; ++i)
        QVERIFY(std::abs(other.run->readings().at(i).xyz.Y - r.run->readings().at(i).xyz.Y) <
                1e-3 * std::max(1.0, r.run->readings().at(i).xyz.Y));

    // A file that is not a run leaves the run as it was.
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The header and row lengths do not describe a run.
    f.write("not,a,run\n1,2\n");
    f.close();
    // Opening fails with an error and no callback is called.
    QVERIFY(!other.run->open(bad, &error));
    QVERIFY(!error.isEmpty());
    // The opened run keeps its five readings after the failed open.
    QCOMPARE(other.run->readings().size(), 5);
}

// Runs without a window, using a core application event loop for the timers and signals that the
// runs rely on.
QTEST_GUILESS_MAIN(TestMeasurementRun)
#include "tst_measurementrun.moc"
