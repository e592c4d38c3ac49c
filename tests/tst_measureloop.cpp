// The measurement loop on the in-process virtual generator, read by the simulated meter: an
// ideal display measures as its target, each injected display fault shows in the results, and
// pause, stop, errors and bad input leave the generator as they should. With the stand-in
// spotread: results nobody asked for stay out of the run, and a stop or a close while a reading
// is under way ends the run and the child.
#include "meter/MeasurementLoop.h"
#include "meter/SimulatedMeter.h"
#include "meter/SpotreadMeter.h"
#include "protocol/CommandWords.h"
#include "session/GeneratorSession.h"
#include "session/TrafficLog.h"
#include "sim/VirtualSerialPort.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A generator session on one virtual generator, connected as the tool connects.
struct Rig {
    // Connects the way the tool does: the session takes the port and a timer clock, the log is
    // attached before the connection so the version exchange is logged, and the version is
    // settled. Only then is the device opened and the meter and loop built. ok is true only if
    // discovery found the device with good firmware, the session is authorized and the display
    // string parsed.
    explicit Rig(const QString &display = {}) {
        auto port = std::make_unique<VirtualSerialPort>();
        // The raw pointer is taken before the port is moved into the session, which then owns it;
        // it stays valid for as long as the session lives.
        ports = port.get();
        ports->addDevice(QStringLiteral("ttyV0"));
        ports->setBaudRate(115200); // the generator's own rate
        session =
            std::make_unique<GeneratorSession>(std::move(port), std::make_unique<TimerClock>());
        // Attaching before connectTo gives the connection words their own log rows, so the loop's
        // words are numbered after them; readingsKeepTheirWords checks that base is at least 1.
        log.attach(session.get());
        const DiscoveryResult found = session->connectTo(QStringLiteral("ttyV0"));
        session->settleVersion();
        ok = found.found() && found.firmwareOk && session->authorized();
        // Tests use this device pointer to read the transcript and the current view, and to inject
        // refusals through errorReplies.
        hxt = ports->openDevice();
        const DisplayModelParse parsed = ParseDisplayModel(display);
        // A display string that fails to parse only turns ok false; the meter below is still built
        // from whatever model the parse returned.
        ok = ok && parsed.ok;
        meter = std::make_unique<SimulatedMeter>(parsed.model);
        // The simulated meter is given both the device and the session, so the readings it
        // produces follow what the generator was sent.
        meter->watch(hxt, session.get());
        loop = std::make_unique<MeasurementLoop>(session.get(), meter.get());
        // Word numbers in readings are counted from the log's current row count, past the
        // connection words already logged.
        loop->setSequenceBase(log.rowCount());
        // The transcript then holds only words sent after setup; tests count UColorWin in it, and
        // badInputSendsNothing expects it to be empty.
        hxt->clearTranscript();
    }
    // Sends words as a user would before measuring (e.g. the range).
    void send(const QStringList &words) {
        // Each word must be answered Ok; an empty list sends nothing, but the transcript is still
        // cleared and the base still moved.
        for (const QString &w : words)
            QVERIFY(session->send(w).outcome == ExchangeOutcome::Ok);
        hxt->clearTranscript();
        // Rebasing after the user's words keeps them out of the run's word numbering, just as
        // clearing keeps them out of its transcript.
        loop->setSequenceBase(log.rowCount());
    }
    // Runs the series to its end; the readings, or empty on failure (with the message).
    QVector<Reading> run(const Series &series, const LoopSettings &settings = {}) {
        // The spy exists before start, so a finished emitted at any time after start is recorded.
        QSignalSpy finished(loop.get(), &MeasurementLoop::finished);
        QString error;
        // A rejected start leaves completed false and returns no readings; the error text is kept
        // in message.
        if (!loop->start(series, settings, &error)) {
            message = error;
            return {};
        }
        // wait() can time out even though the spy already holds the signal, for example if it was
        // emitted before waiting began; only a spy that is still empty counts as a failure.
        if (!finished.wait(20000) && finished.isEmpty())
            return {};
        // finished carries two arguments: first whether the run completed, then its message.
        completed = finished.at(0).at(0).toBool();
        message = finished.at(0).at(1).toString();
        QVector<Reading> out;
        // Taken from measured(), so a run that ends early still returns the patches read before
        // the end; generatorFaultsStopTheRun expects 2 after an unplug.
        for (const MeasuredPatch &m : loop->measured())
            out << m.reading;
        return out;
    }

    bool ok = false;
    bool completed = false;
    QString message;
    // ports and hxt are not owned: the session owns the port, and hxt belongs to it.
    VirtualSerialPort *ports = nullptr;
    VirtualHxt *hxt = nullptr;
    TrafficLogModel log;
    std::unique_ptr<GeneratorSession> session;
    std::unique_ptr<SimulatedMeter> meter;
    // Members are destroyed in reverse order, so the loop goes before the meter and the session it
    // points at, and the log outlives the session it watches.
    std::unique_ptr<MeasurementLoop> loop;
};

#ifdef HXT_FAKE_SPOTREAD
// The stand-in spotread's scenario for the meters started while it lives.
struct FakeSpotread {
    // dir is constructed before this body runs, so the pids path points into a live temporary
    // directory. The variables are set before any SpotreadMeter starts, so the child inherits
    // them.
    explicit FakeSpotread(const QByteArray &scenario) {
        qputenv("FAKE_SPOTREAD_SCENARIO", scenario);
        qputenv("FAKE_SPOTREAD_PIDS", dir.filePath(QStringLiteral("pids")).toLocal8Bit());
    }
    // Unsetting the variables keeps meters started by later tests away from this scenario; the
    // temporary directory is removed with the object.
    ~FakeSpotread() {
        qunsetenv("FAKE_SPOTREAD_SCENARIO");
        qunsetenv("FAKE_SPOTREAD_PIDS");
    }
    // The program path comes from the build definition; both the start-up and the read timeouts
    // are 5 s.
    static SpotreadSettings settings() {
        SpotreadSettings s;
        s.program = QStringLiteral(HXT_FAKE_SPOTREAD);
        s.startupTimeoutMs = 5000;
        s.readTimeoutMs = 5000;
        return s;
    }
    QTemporaryDir dir;
};

#endif

// The lookup result is not checked; the tests only pass names the lookup knows.
Series seriesOf(const QString &name) {
    const SeriesLookup found = FindSeries(name);
    return found.series;
}

// Each patch is named after its levels: {10, 20, 30} becomes "10,20,30".
// unaskedResultsKeepTheirPatches compares reading.patch with these names.
Series patches(const QVector<Rgb> &levels) {
    Series s;
    s.name = QStringLiteral("test");
    for (const Rgb &p : levels)
        s.patches.append({QStringLiteral("%1,%2,%3").arg(p.r).arg(p.g).arg(p.b), p, false, {}});
    return s;
}

} // namespace

class TstMeasureLoop : public QObject {
    Q_OBJECT
private slots:
    void idealDisplayMeasuresAsItsTarget();
    void displayFaultsAreFound_data();
    void displayFaultsAreFound();
    void slowDisplayIsWaitedOut_data();
    void slowDisplayIsWaitedOut();
    void changesFasterThanTheDisplayCompose_data();
    void changesFasterThanTheDisplayCompose();
    void readingsKeepTheirWords();
    void windowOrField_data();
    void windowOrField();
    void insertedPatternBetweenPatches();
    void noiseRepeatsWithItsSeed();
    void untilStableIsBounded_data();
    void untilStableIsBounded();
    void pauseAndStopLeaveTheLastPatch();
    void generatorFaultsStopTheRun_data();
    void generatorFaultsStopTheRun();
    void meterFailureEndsTheRun_data();
    void meterFailureEndsTheRun();
    void badInputSendsNothing_data();
    void badInputSendsNothing();
    void mirrorFollowsAcknowledgedWordsOnly();
    void simulatedImpossibleReadingEndsTheRun();
    void unaskedResultsKeepTheirPatches_data();
    void unaskedResultsKeepTheirPatches();
    void stopOrCloseMidReading_data();
    void stopOrCloseMidReading();
};

void TstMeasureLoop::idealDisplayMeasuresAsItsTarget() {
    // One run over grayscale-21 followed by the primaries: one reading is expected for each patch.
    Rig rig;
    QVERIFY(rig.ok);
    Series series = seriesOf(QStringLiteral("grayscale-21"));
    series.patches += seriesOf(QStringLiteral("primaries")).patches;
    const QVector<Reading> readings = rig.run(series);
    QVERIFY2(rig.completed, qPrintable(rig.message));
    QCOMPARE(readings.size(), series.patches.size());
    // Results are computed against a default-constructed Target.
    const Results results = ComputeResults(readings, Target{});
    // Only 10-bit quantisation stands between the display and its target.
    QVERIFY2(results.summary.maxDeltaE < 0.2,
             qPrintable(QString::number(results.summary.maxDeltaE)));
    QVERIFY(std::fabs(results.summary.averageGamma - 2.4) < 0.01);
    QVERIFY(std::fabs(results.summary.white - 100) < 0.01);
    // Only gray rows with a signal above 5 % are held to a balance within 0.5 of 100 for red and
    // blue.
    for (const ReadingResult &row : results.rows)
        if (row.gray && row.signal > 0.05)
            QVERIFY(std::fabs(row.balance.r - 100) < 0.5 && std::fabs(row.balance.b - 100) < 0.5);
}

void TstMeasureLoop::displayFaultsAreFound_data() {
    // display is the model string, before holds the words sent ahead of the run, and check picks
    // the assertions.
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("before"); // words sent before the run
    QTest::addColumn<QString>("check");
    QTest::newRow("red gain +5 %") << "red-gain=1.05" << QStringList{} << "red";
    QTest::newRow("gamma 2.2 against 2.4") << "eotf=gamma,gamma=2.2" << QStringList{} << "gamma";
    // The generator sends full-range codes to a display that decodes the standard range: black
    // and everything near it crushed, white clipped.
    QTest::newRow("full range sent, standard decoded")
        << "" << QStringList{"RangeFull"} << "crushed";
    // Standard-range codes to a display that decodes full range: black lifted, white dimmed.
    QTest::newRow("standard range sent, full decoded") << "range=full" << QStringList{} << "lifted";
}

void TstMeasureLoop::displayFaultsAreFound() {
    QFETCH(QString, display);
    QFETCH(QStringList, before);
    QFETCH(QString, check);
    Rig rig(display);
    QVERIFY(rig.ok);
    // The words are sent before the loop starts, so a range change is in force for the whole run
    // and stays out of its transcript.
    rig.send(before);
    const QVector<Reading> readings = rig.run(seriesOf(QStringLiteral("grayscale-21")));
    QVERIFY2(rig.completed, qPrintable(rig.message));
    const Results results = ComputeResults(readings, Target{});
    if (check == QLatin1String("red")) {
        for (const ReadingResult &row : results.rows) {
            // Rows at or below 5 % signal are skipped. Above that, red over green must be 1.05
            // within 0.002, with green and blue equal within 0.2.
            if (row.signal < 0.05)
                continue;
            QVERIFY2(std::fabs(row.balance.r / row.balance.g - 1.05) < 0.002,
                     qPrintable(QString::number(row.balance.r / row.balance.g)));
            QVERIFY(std::fabs(row.balance.g - row.balance.b) < 0.2);
        }
        QVERIFY(results.summary.maxDeltaE > 1);
    } else if (check == QLatin1String("gamma")) {
        QVERIFY2(std::fabs(results.summary.averageGamma - 2.2) < 0.01,
                 qPrintable(QString::number(results.summary.averageGamma)));
        QVERIFY(std::fabs(results.summary.averageTargetGamma - 2.4) < 0.01);
        for (const ReadingResult &row : results.rows)
            if (row.signal > 0.05 && row.signal < 0.95)
                QVERIFY(std::fabs(row.gamma - 2.2) < 0.02);
        // With display gamma 2.2 against a target of 2.4, every row between 5 % and 95 % must show
        // gamma 2.2 within 0.02, and delta E must exceed 2.
        QVERIFY(results.summary.maxDeltaE > 2);
    } else if (check == QLatin1String("crushed")) {
        // The loop picks up the range the user set on the generator before the run.
        QCOMPARE(rig.loop->range(), HdmiRange::Full);
        // 5 % is code 51, below the display's black (64).
        QCOMPARE(readings.at(1).xyz.Y, 0.0);
        QVERIFY(results.summary.maxDeltaE > 3);
    } else {
        // 0 % is code 64: about 6 % of the signal, lit.
        QVERIFY2(readings.at(0).xyz.Y > 0.05, qPrintable(QString::number(readings.at(0).xyz.Y)));
        // The last patch is grayscale-21's 100 %; under 85 means white came out dimmer, and
        // contrast falls below 5000.
        QVERIFY(readings.last().xyz.Y < 85);
        QVERIFY(results.summary.contrast < 5000);
    }
}

void TstMeasureLoop::slowDisplayIsWaitedOut_data() {
    // settle is the settle time in ms, and untilStable asks the loop to read until two readings
    // agree.
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("settle");
    QTest::addColumn<bool>("untilStable");
    // Each reading's Y within this fraction of the settled one; a negative figure: patches 1 and
    // 2 (a change from black to white, then from white to 50 %) off by more than that.
    QTest::addColumn<double>("within");
    QTest::newRow("instant display, no settle") << "" << 0 << false << 1e-12;
    QTest::newRow("instant display, until stable") << "" << 0 << true << 1e-12;
    // The display has moved about 15 % of the way when a 300 ms reading begins 50 ms after the
    // change: the mean of the reading is about half way.
    QTest::newRow("slow display, short settle") << "delay=300" << 50 << false << -0.2;
    // Two readings a time constant apart agree within 1 % only once the light has come within
    // 1 % / (e - 1) of its end.
    QTest::newRow("slow display, short settle, until stable") << "delay=300" << 50 << true << 0.01;
    QTest::newRow("slow display, long settle") << "delay=300" << 2500 << false << 0.01;
}

// Each reading is compared with the default model's light for the codes that reading carries, so
// the expected value follows the range in use.
void TstMeasureLoop::slowDisplayIsWaitedOut() {
    QFETCH(QString, display);
    QFETCH(int, settle);
    QFETCH(bool, untilStable);
    QFETCH(double, within);
    // Black to white to 50 % gives the largest jumps the slow display must catch up with.
    const Series series = patches({{0, 0, 0}, {100, 100, 100}, {50, 50, 50}});
    // What the display shows once settled: its own light for the codes.
    const DisplayModel ideal;
    Rig rig(display);
    QVERIFY(rig.ok);
    LoopSettings settings;
    settings.settleMs = settle;
    settings.untilStable = untilStable;
    // A cap of 12 readings per patch keeps the until-stable rows bounded.
    settings.maxReadings = 12;
    const QVector<Reading> readings = rig.run(series, settings);
    QVERIFY2(rig.completed, qPrintable(rig.message));
    QCOMPARE(readings.size(), series.patches.size());
    for (int i = 0; i < readings.size(); ++i) {
        const Codes c = readings.at(i).codes;
        const double settled = DisplayXyz(ideal, c.red, c.green, c.blue).Y;
        const double Y = readings.at(i).xyz.Y;
        const QString seen = QStringLiteral("patch %1: Y %2, settled %3, %4 readings")
                                 .arg(i)
                                 .arg(Y)
                                 .arg(settled)
                                 .arg(rig.loop->measured().at(i).readings);
        if (within >= 0)
            QVERIFY2(std::fabs(Y - settled) <= within * std::max(settled, 0.01), qPrintable(seen));
        else if (i > 0)
            QVERIFY2(std::fabs(Y - settled) > -within * settled, qPrintable(seen));
    }
    // Waiting it out took more readings where the light had far to go.
    if (untilStable && !display.isEmpty())
        QVERIFY(rig.loop->measured().at(2).readings > 2);
}

// Black, white for a while, black again, then one reading: the display starts back from the light
// it had reached, not from the white it was heading for, nor from the black before.
void TstMeasureLoop::changesFasterThanTheDisplayCompose_data() {
    // Each row gives the display model, how long white is held, and the range the reading must
    // fall in.
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("holdMs");
    // The reading's Y as a fraction of white lies between these.
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // 60 ms of white lift the light to about 18 % of it; a 300 ms reading as it falls back
    // averages about 11 %.
    QTest::newRow("short flash") << "delay=300" << 60 << 0.02 << 0.3;
    // Held for five time constants the light is white; falling from there it averages 63 %.
    QTest::newRow("long hold") << "delay=300" << 1500 << 0.3 << 0.8;
    QTest::newRow("instant display") << "" << 60 << 0.0 << 0.0;
}

// This test drives the meter and the session directly, without the loop, so the timing of each
// change is the test's own.
void TstMeasureLoop::changesFasterThanTheDisplayCompose() {
    QFETCH(QString, display);
    QFETCH(int, holdMs);
    QFETCH(double, low);
    QFETCH(double, high);
    Rig rig(display);
    QVERIFY(rig.ok);
    // show sends all the words for a gray patch of the given code and stops at the first word not
    // answered Ok.
    const auto show = [&rig](int code) {
        for (const QString &w : PatchWords({code, code, code}, true))
            if (rig.session->send(w).outcome != ExchangeOutcome::Ok)
                return false;
        return true;
    };
    bool ready = false;
    // The handler is connected before open, so a ready emitted during or after open is not missed.
    connect(rig.meter.get(), &Meter::ready, rig.meter.get(), [&ready] { ready = true; });
    rig.meter->open();
    QTRY_VERIFY(ready);
    QVERIFY(show(64));
    if (!display.isEmpty())
        QTest::qWait(1500); // black settles
    QVERIFY(show(940));
    QTest::qWait(holdMs);
    QVERIFY(show(64));
    // NaN marks "no reading yet" until the reading handler stores Y.
    double Y = qQNaN();
    connect(rig.meter.get(), &Meter::reading, rig.meter.get(),
            [&Y](const MeterReading &r) { Y = r.xyz.Y; });
    rig.meter->read();
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(Y), 5000);
    // White is the default model at code 940. For the instant display, low and high are both 0, so
    // its reading at code 64 must be exactly 0.
    const double white = DisplayXyz(DisplayModel(), 940, 940, 940).Y;
    QVERIFY2(Y >= low * white && Y <= high * white,
             qPrintable(QStringLiteral("Y %1 of white %2").arg(Y).arg(white)));
}

void TstMeasureLoop::readingsKeepTheirWords() {
    Rig rig;
    QVERIFY(rig.ok);
    const Series series = patches({{10, 20, 30}, {100, 0, 0}});
    LoopSettings settings;
    // A 20 % window is not the 10 % one, so WSize20 must be sent before the first patch.
    settings.windowPercent = 20;
    const QVector<Reading> readings = rig.run(series, settings);
    QVERIFY2(rig.completed, qPrintable(rig.message));
    // The first patch carries the window size too; every number is the traffic log's row.
    QCOMPARE(readings.at(0).words.size(), 8);
    QCOMPARE(readings.at(1).words.size(), 7);
    const int base = int(readings.at(0).words.first()) - 1;
    QStringList fromLog;
    // Word numbers are 1-based log rows, hence seq − 1. Concatenated over all readings they must
    // equal the whole transcript, so the loop sent no word that is not tied to a reading.
    for (const Reading &r : readings)
        for (qint64 seq : r.words)
            fromLog << rig.log.record(int(seq) - 1).word;
    QCOMPARE(fromLog, rig.hxt->transcript);
    QCOMPARE(rig.hxt->transcript.first(), QStringLiteral("WSize20"));
    QVERIFY(base >= 1); // the version check came first
    const Codes c = readings.at(0).codes;
    // Each channel takes a word pair (name, then code), followed by the pattern word.
    QCOMPARE(
        rig.hxt->transcript.mid(1, 7),
        (QStringList{"UColorR10", QString::number(c.red), "UColorG10", QString::number(c.green),
                     "UColorB10", QString::number(c.blue), "UColorWin"}));
}

void TstMeasureLoop::windowOrField_data() {
    QTest::addColumn<bool>("field");
    QTest::addColumn<QString>("patternWord");
    QTest::newRow("window") << false << "UColorWin";
    QTest::newRow("field") << true << "UColorField";
}

void TstMeasureLoop::windowOrField() {
    QFETCH(bool, field);
    QFETCH(QString, patternWord);
    Rig rig;
    QVERIFY(rig.ok);
    LoopSettings settings;
    // In field mode no window size is sent; otherwise WSize10 is, the size the loop uses when none
    // is set.
    settings.field = field;
    rig.run(patches({{50, 50, 50}}), settings);
    QVERIFY(rig.completed);
    QCOMPARE(rig.hxt->transcript.last(), patternWord);
    QCOMPARE(rig.hxt->transcript.contains(QStringLiteral("WSize10")), !field);
    // The device's view shows the pattern named by the last word sent.
    QCOMPARE(rig.hxt->view.pattern, patternWord);
}

void TstMeasureLoop::insertedPatternBetweenPatches() {
    Rig rig;
    QVERIFY(rig.ok);
    LoopSettings settings;
    // A 50 % field held for 10 ms is inserted after every second patch.
    settings.insertEveryPatches = 2;
    settings.insertPercent = 50;
    settings.insertHoldMs = 10;
    const Series series = seriesOf(QStringLiteral("grayscale"));
    const QVector<Reading> readings = rig.run(series, settings);
    QVERIFY(rig.completed);
    // 11 patches: an insertion before patches 3, 5, 7, 9 and 11, none before the first.
    const QStringList t = rig.hxt->transcript;
    QCOMPARE(t.count(QStringLiteral("UColorField")), 5);
    QCOMPARE(t.count(QStringLiteral("UColorWin")), 11);
    // The inserted level is taken in the standard range, the default range of a fresh Rig.
    const int code = PercentToCode(50, HdmiRange::Standard);
    const int firstField = t.indexOf(QStringLiteral("UColorField"));
    // The seven words ending at the first UColorField are the inserted patch: three code pairs at
    // the 50 % code, then the field word.
    QCOMPARE(t.mid(firstField - 6, 7),
             (QStringList{"UColorR10", QString::number(code), "UColorG10", QString::number(code),
                          "UColorB10", QString::number(code), "UColorField"}));
    // Two windows come before the first insertion, so it falls after patch 2 and never before
    // patch 1.
    QCOMPARE(t.mid(0, firstField).count(QStringLiteral("UColorWin")), 2);
    // Inserted patterns are not readings, and the readings are not disturbed by them.
    QCOMPARE(readings.size(), 11);
    QVERIFY(ComputeResults(readings, Target{}).summary.maxDeltaE < 0.2);
}

// Each run uses a fresh Rig, so the only thing that differs between runs is the display string;
// rig.ok is not checked here.
void TstMeasureLoop::noiseRepeatsWithItsSeed() {
    const Series series = seriesOf(QStringLiteral("near-white"));
    auto measure = [&](const QString &display) {
        Rig rig(display);
        QVector<double> ys;
        for (const Reading &r : rig.run(series))
            ys << r.xyz.X << r.xyz.Y << r.xyz.Z;
        return ys;
    };
    const QVector<double> first = measure(QStringLiteral("noise=0.01,seed=42"));
    // 33 = 11 patches × X, Y and Z.
    QCOMPARE(first.size(), 33);
    QCOMPARE(measure(QStringLiteral("noise=0.01,seed=42")), first);
    const QVector<double> other = measure(QStringLiteral("noise=0.01,seed=43"));
    QVERIFY(other != first);
    // Noise of 1 %: near the ideal display, never equal to it.
    const QVector<double> ideal = measure(QString());
    // The comparison starts at index 3, which leaves the first patch's three values out. Every
    // other value must differ from the ideal one, yet stay within 6 % of it.
    for (int i = 3; i < first.size(); ++i) {
        QVERIFY(first.at(i) != ideal.at(i));
        QVERIFY(std::fabs(first.at(i) / ideal.at(i) - 1) < 0.06);
    }
}

void TstMeasureLoop::untilStableIsBounded_data() {
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("readings");
    QTest::addColumn<bool>("stable");
    // With tolerance 0.5, two readings already agree. With 0.0001, the noise keeps them apart, so
    // the loop stops at maxReadings (4) and marks the patch as not stable.
    QTest::newRow("noise within tolerance: two readings") << 0.5 << 2 << true;
    QTest::newRow("noise beyond tolerance: the bound") << 0.0001 << 4 << false;
}

void TstMeasureLoop::untilStableIsBounded() {
    QFETCH(double, tolerance);
    QFETCH(int, readings);
    QFETCH(bool, stable);
    // The seed fixes the noise, so the number of readings is the same on every run.
    Rig rig(QStringLiteral("noise=0.02,seed=7"));
    QVERIFY(rig.ok);
    LoopSettings settings;
    settings.untilStable = true;
    settings.stableTolerance = tolerance;
    settings.maxReadings = 4;
    rig.run(patches({{75, 75, 75}}), settings);
    QVERIFY(rig.completed);
    QCOMPARE(rig.loop->measured().at(0).readings, readings);
    QCOMPARE(rig.loop->measured().at(0).stable, stable);
    // One patch shown once, however often it was read.
    QCOMPARE(rig.hxt->transcript.count(QStringLiteral("UColorWin")), 1);
}

void TstMeasureLoop::pauseAndStopLeaveTheLastPatch() {
    Rig rig;
    QVERIFY(rig.ok);
    const Series series = seriesOf(QStringLiteral("grayscale-21"));
    QSignalSpy finished(rig.loop.get(), &MeasurementLoop::finished);
    QSignalSpy paused(rig.loop.get(), &MeasurementLoop::pausedChanged);
    // Pausing from within patchMeasured at index 2 (the third patch) must stop the loop before it
    // shows the fourth.
    connect(rig.loop.get(), &MeasurementLoop::patchMeasured, rig.loop.get(),
            [&](const MeasuredPatch &m) {
                if (m.index == 2)
                    rig.loop->pause();
            });
    QString error;
    QVERIFY(rig.loop->start(series, {}, &error));
    QVERIFY(paused.wait(5000));
    QCOMPARE(rig.loop->state(), MeasurementLoop::State::Paused);
    // The 100 ms wait gives a loop that failed to pause time to send more words before the counts
    // are taken.
    QTest::qWait(100);
    // Three patches measured and nothing after the third: the generator still shows it.
    QCOMPARE(rig.loop->measured().size(), 3);
    QCOMPARE(rig.hxt->transcript.count(QStringLiteral("UColorWin")), 3);
    const int third = PatchCodesIn(series.patches.at(2), HdmiRange::Standard).red;
    // The device still shows the third patch's red code, so pausing blanks nothing.
    QCOMPARE(rig.hxt->view.colorR, std::optional<int>(third));

    rig.loop->resume();
    // The first handler stays connected but acts only at index 2, which does not come again; this
    // one stops at index 6, so 7 patches are measured.
    connect(rig.loop.get(), &MeasurementLoop::patchMeasured, rig.loop.get(),
            [&](const MeasuredPatch &m) {
                if (m.index == 6)
                    rig.loop->stop();
            });
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("stopped"));
    QCOMPARE(rig.loop->measured().size(), 7);
    QCOMPARE(rig.hxt->transcript.count(QStringLiteral("UColorWin")), 7);
    // The last word sent is a patch's pattern word, and 100 ms later the count is unchanged:
    // stopping sends nothing more.
    QCOMPARE(rig.hxt->transcript.last(), QStringLiteral("UColorWin"));
    QTest::qWait(100);
    QCOMPARE(rig.hxt->transcript.count(QStringLiteral("UColorWin")), 7);
}

void TstMeasureLoop::generatorFaultsStopTheRun_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // When every word is refused, the first one (WSize10) fails, so no patch is read.
    QTest::newRow("ER") << "error"
                        << "the generator answered \"ER\" to \"WSize10\"";
    QTest::newRow("port lost") << "unplug"
                               << "the generator's port";
}

void TstMeasureLoop::generatorFaultsStopTheRun() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Rig rig;
    QVERIFY(rig.ok);
    if (fault == QLatin1String("error")) {
        rig.hxt->errorReplies = true;
    } else {
        connect(rig.loop.get(), &MeasurementLoop::patchMeasured, rig.loop.get(),
                [&](const MeasuredPatch &m) {
                    // The port is unplugged after the second patch's reading, so two readings come
                    // back before the run ends.
                    if (m.index == 1)
                        rig.ports->unplug(0);
                });
    }
    const QVector<Reading> readings = rig.run(seriesOf(QStringLiteral("grayscale")));
    QVERIFY(!rig.completed);
    QVERIFY2(rig.message.contains(message), qPrintable(rig.message));
    QCOMPARE(readings.size(), fault == QLatin1String("error") ? 0 : 2);
}

void TstMeasureLoop::meterFailureEndsTheRun_data() {
    QTest::addColumn<bool>("whileReading");
    QTest::newRow("right after a reading") << true;
    QTest::newRow("between readings (the meter's program ended)") << false;
}

void TstMeasureLoop::meterFailureEndsTheRun() {
    QFETCH(bool, whileReading);
    Rig rig;
    QVERIFY(rig.ok);
    // The failure reason is carried into the run's message after "the meter failed: ".
    const QString reason = QStringLiteral("spotread ended (exit code 1): Communications failure");
    connect(rig.loop.get(), &MeasurementLoop::patchMeasured, rig.meter.get(),
            [&](const MeasuredPatch &m) {
                if (m.index != 1)
                    return;
                // Either failed is emitted on the next reading, racing with that reading's
                // delivery (2 or 3 readings), or it is emitted at once between readings.
                if (whileReading)
                    connect(rig.meter.get(), &SimulatedMeter::reading, rig.meter.get(),
                            [&] { emit rig.meter->failed(reason); });
                else
                    emit rig.meter->failed(reason);
            });
    const QVector<Reading> readings = rig.run(seriesOf(QStringLiteral("grayscale")));
    QVERIFY(!rig.completed);
    QCOMPARE(rig.loop->endCause(), MeasurementLoop::EndCause::Meter);
    QCOMPARE(rig.message, QStringLiteral("the meter failed: ") + reason);
    QVERIFY(readings.size() == 2 || readings.size() == 3);
    // Nothing is shown after the run ended.
    const int shown = rig.hxt->transcript.count(QStringLiteral("UColorWin"));
    QTest::qWait(50);
    QCOMPARE(rig.hxt->transcript.count(QStringLiteral("UColorWin")), shown);
    // At most one patch was shown beyond those read, and nothing was shown after the end.
    QVERIFY(shown <= readings.size() + 1);
}

void TstMeasureLoop::badInputSendsNothing_data() {
    // A value starting with "csv:" is parsed as a free list; any other value names a built-in
    // series.
    QTest::addColumn<QString>("series"); // a built-in series, or free-list CSV text
    QTest::addColumn<double>("window");  // 0: field
    QTest::addColumn<int>("settle");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such window size") << "grayscale" << 11.0 << 0 << "no 11 % window";
    QTest::newRow("negative settle time") << "grayscale" << 10.0 << -5 << "settle time";
    QTest::newRow("top code in the standard range")
        << "csv:white,1023,1023,1023" << 0.0 << 0 << "code 1023 is outside the standard range";
    QTest::newRow("no patches") << "csv:# nothing" << 0.0 << 0 << "no patches";
}

void TstMeasureLoop::badInputSendsNothing() {
    QFETCH(QString, series);
    QFETCH(double, window);
    QFETCH(int, settle);
    QFETCH(QString, message);
    Rig rig;
    QVERIFY(rig.ok);
    Series s;
    if (series.startsWith(QLatin1String("csv:"))) {
        // The file name passed with the CSV text is only a label for the parse.
        const SeriesLookup parsed = ParseSeriesCsv(series.mid(4).toUtf8(), QStringLiteral("f.csv"));
        s = parsed.series;
    } else {
        s = seriesOf(series);
    }
    LoopSettings settings;
    // A window of 0 selects field mode; windowPercent is still set to 0.
    settings.field = window == 0;
    settings.windowPercent = window;
    settings.settleMs = settle;
    QSignalSpy finished(rig.loop.get(), &MeasurementLoop::finished);
    QString error;
    QVERIFY(!rig.loop->start(s, settings, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The 50 ms wait gives any deferred sending time to happen. A rejected start must send
    // nothing, emit no finished and leave the loop Idle.
    QTest::qWait(50);
    QVERIFY(rig.hxt->transcript.isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(rig.loop->state(), MeasurementLoop::State::Idle);
}

void TstMeasureLoop::mirrorFollowsAcknowledgedWordsOnly() {
    Rig rig;
    QVERIFY(rig.ok);
    // A second meter mirrors the session, tracking only words the generator accepted.
    SimulatedMeter mirror(DisplayModel{});
    mirror.mirror(rig.session.get());
    for (const QString &w : PatchWords({940, 64, 64}, true))
        rig.session->send(w);
    QCOMPARE(mirror.shown(), rig.hxt->view);
    // A word the generator refused does not change what the mirror takes to be shown.
    rig.hxt->errorReplies = true;
    // Every word of the second patch is refused, so green stays at 64 from the first patch, and
    // the device's view did not change either.
    for (const QString &w : PatchWords({64, 940, 64}, true))
        rig.session->send(w);
    QCOMPARE(mirror.shown().colorG, std::optional<int>(64));
    QCOMPARE(mirror.shown(), rig.hxt->view);
}

void TstMeasureLoop::simulatedImpossibleReadingEndsTheRun() {
    // A display model pushed past any display: its white is refused as spotread's would be.
    Rig rig(QStringLiteral("peak=10000,red-gain=1.1,green-gain=1.1,blue-gain=1.1"));
    QVERIFY(rig.ok);
    const QVector<Reading> readings = rig.run(seriesOf(QStringLiteral("grayscale-21")));
    QVERIFY(!rig.completed);
    QCOMPARE(rig.loop->endCause(), MeasurementLoop::EndCause::Meter);
    QVERIFY2(rig.message.contains(QLatin1String("beyond any display")), qPrintable(rig.message));
    QVERIFY2(rig.message.contains(QLatin1String("\"XYZ: ")), qPrintable(rig.message));
    // Patches read before the refused one are kept, and none of them is above Y 10000.
    QVERIFY(!readings.isEmpty());
    for (const Reading &r : readings)
        QVERIFY(r.xyz.Y <= 10000);
}

void TstMeasureLoop::unaskedResultsKeepTheirPatches_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("settle");
    // repeat: each result comes twice with no settle time. stray: a late result arrives during a
    // 300 ms settle.
    QTest::newRow("each result repeated, settle 0") << QByteArray("repeat") << 0;
    QTest::newRow("a late result while the patch settles") << QByteArray("stray") << 300;
}

void TstMeasureLoop::unaskedResultsKeepTheirPatches() {
#ifndef HXT_FAKE_SPOTREAD
    QSKIP("the stand-in spotread needs a Unix shell");
#else
    QFETCH(QByteArray, scenario);
    QFETCH(int, settle);
    Rig rig;
    QVERIFY(rig.ok);
    // The environment is set before the SpotreadMeter is built, so its child runs this scenario;
    // rig.loop is not used here.
    FakeSpotread fake(scenario);
    SpotreadMeter meter(FakeSpotread::settings());
    MeasurementLoop loop(rig.session.get(), &meter);
    QSignalSpy finished(&loop, &MeasurementLoop::finished);
    QSignalSpy discarded(&loop, &MeasurementLoop::discarded);
    LoopSettings settings;
    settings.settleMs = settle;
    // Levels are fractions here; patches() names them as arg() prints them, for example
    // "0.2,0.2,0.2".
    const Series series = patches({{0.2, 0.2, 0.2}, {0.5, 0.5, 0.5}, {0.8, 0.8, 0.8}, {1, 1, 1}});
    QString error;
    QVERIFY2(loop.start(series, settings, &error), qPrintable(error));
    QVERIFY(finished.wait(20000));
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
    // The stand-in's n-th key answers X = n: every patch has its own reading.
    QCOMPARE(loop.measured().size(), series.patches.size());
    for (int i = 0; i < series.patches.size(); ++i) {
        QCOMPARE(loop.measured().at(i).reading.xyz.X, double(i + 1));
        QCOMPARE(loop.measured().at(i).reading.patch, series.patches.at(i).name);
    }
    // Extra results are reported through discarded, and each one is kept in discardedResults as
    // the text the meter printed.
    QVERIFY(!discarded.isEmpty());
    QCOMPARE(loop.discardedResults().size(), discarded.size());
    QVERIFY(loop.discardedResults().at(0).startsWith(QLatin1String("Result is XYZ:")));
    // The meter is closed before the locals go; the loop, declared after it, is destroyed first.
    meter.close();
#endif
}

void TstMeasureLoop::stopOrCloseMidReading_data() {
    QTest::addColumn<int>("settle");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("scenario");
    // stopWait is how long a stop waits for the reading under way, in ms; 300 gives the "0.3 s" in
    // the silent row's message.
    QTest::addColumn<int>("stopWait");
    // The end cause is stored as an int so the data column can hold it.
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("message"); // its start
    const int stopped = int(MeasurementLoop::EndCause::Stopped);
    const int meter = int(MeasurementLoop::EndCause::Meter);
    const QString dropped =
        QStringLiteral("the meter was closed while a reading was under way; the reading was "
                       "dropped");
    // Every action runs with no settle time and with 50 ms.
    for (int settle : {0, 50}) {
        const QByteArray at = " (settle " + QByteArray::number(settle) + " ms)";
        QTest::newRow("stop: the reading is waited for" + at)
            << settle << "stop" << QByteArray("slow") << 5000 << stopped << "stopped";
        QTest::newRow("stop: a silent meter is not waited for" + at)
            << settle << "stop" << QByteArray("silent") << 300 << stopped
            << "stopped; the reading under way was dropped (the meter did not answer within "
               "0.3 s)";
        QTest::newRow("stop, then the meter closed (the window closed)" + at)
            << settle << "stop+close" << QByteArray("slow") << 5000 << stopped
            << QStringLiteral("stopped; ") + dropped;
        QTest::newRow("the meter closed" + at)
            << settle << "close" << QByteArray("slow") << 5000 << meter
            << QStringLiteral("the meter failed: ") + dropped;
        QTest::newRow("the meter deleted" + at)
            << settle << "delete" << QByteArray("slow") << 5000 << meter
            << QStringLiteral("the meter failed: ") + dropped;
    }
}

// Each row stops the loop, closes the meter or destroys it while a reading is under way. It then
// checks the end cause and the message, how many patches were measured, that the child's process
// group is gone, and that nothing follows the end.
void TstMeasureLoop::stopOrCloseMidReading() {
#ifndef HXT_FAKE_SPOTREAD
    QSKIP("the stand-in spotread needs a Unix shell");
#else
    QFETCH(int, settle);
    QFETCH(QString, action);
    QFETCH(QByteArray, scenario);
    QFETCH(int, stopWait);
    QFETCH(int, cause);
    QFETCH(QString, message);
    Rig rig;
    QVERIFY(rig.ok);
    FakeSpotread fake(scenario);
    auto meter = std::make_unique<SpotreadMeter>(FakeSpotread::settings());
    MeasurementLoop loop(rig.session.get(), meter.get());
    QSignalSpy ready(meter.get(), &Meter::ready);
    QSignalSpy finished(&loop, &MeasurementLoop::finished);
    QSignalSpy measured(&loop, &MeasurementLoop::patchMeasured);
    LoopSettings settings;
    settings.settleMs = settle;
    settings.stopWaitMs = stopWait;
    QString error;
    QVERIFY2(loop.start(seriesOf(QStringLiteral("grayscale-21")), settings, &error),
             qPrintable(error));
    // A reading under way: the slow stand-in takes a second for each, the silent one forever.
    const int measuredFirst = scenario == "silent" ? 0 : 1;
    // Ready seen once, the expected count measured and the meter no longer ready together mean a
    // reading is in progress.
    QTRY_VERIFY_WITH_TIMEOUT(
        !ready.isEmpty() && measured.size() >= measuredFirst && !meter->isReady(), 10000);
    const int before = measured.size();
    // The process id is kept so GroupGone can check the child's group after the end; it must be
    // positive.
    const qint64 group = meter->processId();
    QVERIFY(group > 0);
    if (action == QLatin1String("stop")) {
        loop.stop();
    } else if (action == QLatin1String("stop+close")) {
        loop.stop();
        meter->close();
    } else if (action == QLatin1String("close")) {
        meter->close();
    } else {
        // Destroying the meter leaves the pointer null, so the close further down is skipped.
        meter.reset();
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(loop.state(), MeasurementLoop::State::Finished);
    QCOMPARE(int(loop.endCause()), cause);
    QVERIFY(!finished.at(0).at(0).toBool());
    QVERIFY2(finished.at(0).at(1).toString().startsWith(message),
             qPrintable(finished.at(0).at(1).toString()));
    // Only a stop that waited measured the patch under way.
    const bool waited = action == QLatin1String("stop") && scenario == "slow";
    QCOMPARE(measured.size(), before + (waited ? 1 : 0));
    if (meter)
        meter->close();
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(group), 5000);
    // Nothing after the end: no reading, no word to the generator.
    const QStringList words = rig.hxt->transcript;
    // 200 ms of quiet after the end must bring no new reading, no second finished and no new word
    // to the generator.
    QTest::qWait(200);
    QCOMPARE(measured.size(), before + (waited ? 1 : 0));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(rig.hxt->transcript, words);
#endif
}

QTEST_GUILESS_MAIN(TstMeasureLoop)
#include "tst_measureloop.moc"
