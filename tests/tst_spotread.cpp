// The spotread meter against a stand-in that prints ArgyllCMS 2.3.1's own texts: readings,
// misreads, a calibration request, an instrument that is not there and a start-up that hangs;
// results nobody asked for, impossible results, endless output, a child that is killed, a close
// while a reading is under way; and Debian's own spotread with no instrument attached.
#include "measure/Plausible.h"
#include "meter/SpotreadMeter.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

namespace {

const QString kFake = QStringLiteral(HXT_FAKE_SPOTREAD);

struct Scenario {
    explicit Scenario(const QByteArray &name) {
        qputenv("FAKE_SPOTREAD_SCENARIO", name);
        qputenv("FAKE_SPOTREAD_ARGS", dir.filePath(QStringLiteral("args")).toLocal8Bit());
        qputenv("FAKE_SPOTREAD_PIDS", dir.filePath(QStringLiteral("pids")).toLocal8Bit());
    }
    ~Scenario() {
        qunsetenv("FAKE_SPOTREAD_SCENARIO");
        qunsetenv("FAKE_SPOTREAD_ARGS");
        qunsetenv("FAKE_SPOTREAD_PIDS");
    }
    QStringList lines(const QString &name) const {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
};

SpotreadSettings fakeSettings() {
    SpotreadSettings s;
    s.program = kFake;
    s.startupTimeoutMs = 5000;
    s.readTimeoutMs = 5000;
    return s;
}

// The running processes named spotread (a forked helper keeps the name).
QSet<qint64> SpotreadProcesses() {
    QSet<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(entry));
        if (number && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "spotread" &&
            !ProcessGone(pid))
            pids.insert(pid);
    }
    return pids;
}

} // namespace

class TstSpotread : public QObject {
    Q_OBJECT
private slots:
    void resultLines_data();
    void resultLines();
    void usageText();
    void arguments();
    void readings_data();
    void readings();
    void failures_data();
    void failures();
    void implausibleReadings_data();
    void implausibleReadings();
    void unaskedResultsAreDiscarded_data();
    void unaskedResultsAreDiscarded();
    void impossibleResultsAreRetried_data();
    void impossibleResultsAreRetried();
    void endlessOutputEndsTheMeter_data();
    void endlessOutputEndsTheMeter();
    void endlessUsageTextIsRefused_data();
    void endlessUsageTextIsRefused();
    void killedChildIsExplained_data();
    void killedChildIsExplained();
    void closeWhileReadingSaysSo();
    void hangAtStartIsEnded();
    void waitingIsSaidAtOnce_data();
    void waitingIsSaidAtOnce();
    void usageReader();
    void usageReaderDeadline();
    void missingProgram();
    void realSpotreadWithoutInstrument();
};

void TstSpotread::resultLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<double>("Z");
    QTest::newRow("white") << " Result is XYZ: 95.050000 100.000000 108.900000, Yxy: 100.000000 "
                              "0.312700 0.329000"
                           << true << 95.05 << 100.0 << 108.9;
    QTest::newRow("negative (dark noise)")
        << " Result is XYZ: -0.012345 -0.004000 0.002100, Yxy: -0.004000 1.201219 0.389150" << true
        << -0.012345 << -0.004 << 0.0021;
    QTest::newRow("Lab output is still XYZ first")
        << " Result is XYZ: 1.000000 2.000000 3.000000, D50 Lab: 1 2 3" << true << 1.0 << 2.0
        << 3.0;
    QTest::newRow("reference, not a reading")
        << " Reference is now XYZ: 1.000000 2.000000 3.000000 Lab: 1 2 3" << false << 0.0 << 0.0
        << 0.0;
    QTest::newRow("two values") << " Result is XYZ: 1.0 2.0, Yxy: 1 2 3" << false << 0.0 << 0.0
                                << 0.0;
    // Read as printed: the plausibility rule refuses them, quoting the line.
    QTest::newRow("not a number") << " Result is XYZ: 1.0 nan 2.0, Yxy: 1 2 3" << true << 1.0
                                  << qQNaN() << 2.0;
    QTest::newRow("infinite") << " Result is XYZ: -inf 1.0 INF, Yxy: 1 2 3" << true << -qInf()
                              << 1.0 << qInf();
    QTest::newRow("a word") << " Result is XYZ: 1.0 abc 2.0, Yxy: 1 2 3" << false << 0.0 << 0.0
                            << 0.0;
}

void TstSpotread::resultLines() {
    QFETCH(QString, line);
    QFETCH(bool, ok);
    Xyz xyz;
    QCOMPARE(ParseSpotreadResult(line, &xyz), ok);
    if (ok) {
        QFETCH(double, X);
        QFETCH(double, Y);
        QFETCH(double, Z);
        QCOMPARE(xyz.X, X);
        QCOMPARE(xyz.Y, Y);
        QCOMPARE(xyz.Z, Z);
    }
}

void TstSpotread::usageText() {
    // As 2.3.1 prints it with one instrument attached; the -Y line after the types is another
    // option, not a type.
    const QString text = QStringLiteral(
        " -c listno            Set instrument port from the following list (default 1)\n"
        "    1 = '/dev/ttyS0'\n"
        "    2 = 'usb:/bus1/dev4/ (i1 DisplayPro, ColorMunki Display)'\n"
        "    3 = 'usb:/bus1/dev5/ (i1 Pro)' !! Disabled - no firmware !!\n"
        " -t                   Use transmission measurement mode\n"
        " -y l|n                 i1 DisplayPro, ColorMunki Display: Non-Refresh display "
        "[Default,CB1]\n"
        "    c|r                 i1 DisplayPro, ColorMunki Display: Refresh display [CB2]\n"
        " -Y r|n               Override refresh, non-refresh display mode\n");
    const SpotreadUsage usage = ParseSpotreadUsage(text);
    QCOMPARE(usage.ports.size(), 3);
    QCOMPARE(usage.ports.at(1).number, 2);
    QCOMPARE(usage.ports.at(1).name,
             QStringLiteral("usb:/bus1/dev4/ (i1 DisplayPro, ColorMunki Display)"));
    QVERIFY(!usage.ports.at(1).disabled);
    QVERIFY(usage.ports.at(2).disabled);
    QCOMPARE(usage.displayTypes.size(), 2);
    QCOMPARE(usage.displayTypes.at(0).selectors, (QStringList{"l", "n"}));
    QCOMPARE(usage.displayTypes.at(1).description,
             QStringLiteral("i1 DisplayPro, ColorMunki Display: Refresh display [CB2]"));

    // No port and no instrument: nothing to choose, and nothing made up.
    const SpotreadUsage none = ParseSpotreadUsage(QStringLiteral(
        " -c listno            Set instrument port from the following list (default 1)\n"
        "    ** No ports found **\n"
        " -t                   Use transmission measurement mode\n"));
    QVERIFY(none.ports.isEmpty());
    QVERIFY(none.displayTypes.isEmpty());
}

void TstSpotread::arguments() {
    SpotreadSettings s;
    QCOMPARE(SpotreadArguments(s), (QStringList{"-e", "-x"}));
    s.port = 2;
    s.displayType = QStringLiteral("l");
    s.correction = QStringLiteral("/tmp/my meter.ccss");
    s.observer = QStringLiteral("1964_10");
    s.noCalibrate = true;
    QCOMPARE(SpotreadArguments(s), (QStringList{"-e", "-x", "-c", "2", "-y", "l", "-X",
                                                "/tmp/my meter.ccss", "-Q", "1964_10", "-N"}));

    // What the program really receives, a path with a space as one argument.
    Scenario scenario("reading");
    SpotreadMeter meter([&] {
        SpotreadSettings f = fakeSettings();
        f.port = 2;
        f.correction = QStringLiteral("/tmp/my meter.ccss");
        return f;
    }());
    QSignalSpy ready(&meter, &Meter::ready);
    meter.open();
    QVERIFY(ready.wait(5000));
    QCOMPARE(scenario.lines("args"),
             (QStringList{"-e", "-x", "-c", "2", "-X", "/tmp/my meter.ccss"}));
}

void TstSpotread::readings_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<double>("Z");
    QTest::addColumn<QString>("instruction"); // empty: none expected
    QTest::newRow("readings") << QByteArray("reading") << 3 << 95.05 << 100.0 << 108.9 << QString();
    QTest::newRow("negative reading")
        << QByteArray("negative") << 2 << -0.012345 << -0.004 << 0.0021 << QString();
    QTest::newRow("misread, then retried")
        << QByteArray("misread-once") << 2 << 20.1 << 21.0 << 23.3 << QString();
    QTest::newRow("calibration asked of the user")
        << QByteArray("calibrate") << 2 << 1.0 << 2.0 << 3.0
        << QStringLiteral("Spot read needs a calibration before continuing Place cap on the "
                          "instrument, or place on a dark surface, or place on the calibration "
                          "reference");
}

void TstSpotread::readings() {
    QFETCH(QByteArray, scenario);
    QFETCH(int, count);
    QFETCH(double, X);
    QFETCH(double, Y);
    QFETCH(double, Z);
    QFETCH(QString, instruction);
    Scenario s(scenario);
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    QSignalSpy instructions(&meter, &Meter::instruction);
    // The user does what is asked as soon as asked.
    connect(&meter, &Meter::instruction, &meter, &Meter::proceed);
    meter.open();
    QVERIFY(ready.wait(5000));
    for (int i = 0; i < count; ++i) {
        // read() right after a reading: the key must wait for spotread's next prompt.
        QVERIFY2(meter.isReady(), qPrintable(QString::number(i)));
        meter.read();
        QVERIFY(!meter.isReady());
        QTRY_COMPARE_WITH_TIMEOUT(readings.size(), i + 1, 5000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        const MeterReading r = readings.at(i).at(0).value<MeterReading>();
        QCOMPARE(r.xyz.X, X);
        QCOMPARE(r.xyz.Y, Y);
        QCOMPARE(r.xyz.Z, Z);
        QVERIFY(r.rawLine.startsWith(QLatin1String("Result is XYZ:")));
        QVERIFY(r.time.isValid());
    }
    QCOMPARE(instructions.size(), instruction.isEmpty() ? 0 : 1);
    if (!instruction.isEmpty())
        QCOMPARE(instructions.at(0).at(0).toString(), instruction);
    const qint64 pid = meter.processId();
    QVERIFY(pid > 0);
    meter.close();
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 5000);
    QVERIFY(failed.isEmpty());
}

void TstSpotread::failures_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("readsBefore"); // readings that succeed first
    QTest::addColumn<QStringList>("reasonHas");
    QTest::newRow("no instrument")
        << QByteArray("noinstrument") << -1
        << QStringList{"exit code 1", "spotread: Error - No instrument at port 1"};
    QTest::newRow("misread every time: bounded retries")
        << QByteArray("misread-always") << 0
        << QStringList{"Spot read failed due to misread (Measurement misread)", "(4 tries)"};
    QTest::newRow("instrument lost after a reading")
        << QByteArray("quitafter1") << 1
        << QStringList{"exit code 1", "Read sample failed with 'Communications failure'"};
}

void TstSpotread::failures() {
    QFETCH(QByteArray, scenario);
    QFETCH(int, readsBefore);
    QFETCH(QStringList, reasonHas);
    Scenario s(scenario);
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    meter.open();
    if (readsBefore >= 0) {
        QVERIFY(ready.wait(5000));
        for (int i = 0; i < readsBefore; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(meter.isReady(), 5000);
            meter.read();
            QTRY_COMPARE_WITH_TIMEOUT(readings.size(), i + 1, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(meter.isReady() || !failed.isEmpty(), 5000);
        if (failed.isEmpty())
            meter.read();
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    const QString reason = failed.at(0).at(0).toString();
    for (const QString &part : reasonHas)
        QVERIFY2(reason.contains(part), qPrintable(reason));
    QCOMPARE(readings.size(), qMax(0, readsBefore));
    QVERIFY(!meter.isReady());
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1); // said once
}

void TstSpotread::implausibleReadings_data() {
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<double>("Z");
    QTest::addColumn<QString>("reason"); // what it says; empty: a plausible reading
    QTest::newRow("white") << 95.05 << 100.0 << 108.9 << QString();
    QTest::newRow("dark noise") << -0.01 << -0.004 << 0.002 << QString();
    QTest::newRow("the brightest display")
        << 9500.0 << MaxPlausibleLuminance << 10890.0 << QString();
    QTest::newRow("deep blue") << 18.0 << 7.0 << 95.0 << QString();
    QTest::newRow("NaN") << 1.0 << qQNaN() << 1.0 << "Y is not a number";
    QTest::newRow("infinite X") << qInf() << 1.0 << 1.0 << "X is not a number";
    QTest::newRow("1e308") << 1e308 << 1e308 << 1e308 << "beyond any display";
    QTest::newRow("just past the brightest")
        << 9500.0 << MaxPlausibleLuminance + 1 << 10890.0 << "beyond any display";
    QTest::newRow("negative white") << -95.05 << -100.0 << -108.9 << "below zero";
    QTest::newRow("negative X past the noise")
        << -(NegativeReadingTolerance + 0.1) << 1.0 << 1.0 << "X = -0.6 is below zero";
    QTest::newRow("huge Z") << 1.0 << 1.0 << 1e9 << "Z = 1e+09 is beyond";
}

void TstSpotread::implausibleReadings() {
    QFETCH(double, X);
    QFETCH(double, Y);
    QFETCH(double, Z);
    QFETCH(QString, reason);
    const QString why = ImplausibleReading({X, Y, Z});
    if (reason.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(reason), qPrintable(why));
}

void TstSpotread::unaskedResultsAreDiscarded_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("waitMs"); // between a reading and the next read()
    QTest::addColumn<int>("discards");
    // The next read() comes in the reading's own signal, before spotread repeats its result.
    QTest::newRow("repeated at once") << QByteArray("repeat") << 0 << 2;
    QTest::newRow("late, while the patch settles") << QByteArray("stray") << 500 << 1;
}

void TstSpotread::unaskedResultsAreDiscarded() {
    QFETCH(QByteArray, scenario);
    QFETCH(int, waitMs);
    QFETCH(int, discards);
    Scenario s(scenario);
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    QSignalSpy discarded(&meter, &Meter::discarded);
    constexpr int Count = 3;
    connect(&meter, &Meter::reading, this, [&] {
        if (readings.size() >= Count)
            return;
        if (waitMs == 0)
            meter.read();
        else
            QTimer::singleShot(waitMs, &meter, [&] { meter.read(); });
    });
    meter.open();
    QVERIFY(ready.wait(5000));
    meter.read();
    QTRY_COMPARE_WITH_TIMEOUT(readings.size(), Count, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(discarded.size() >= discards, 5000);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    // Each key has its own result: 1, 2, 3, never one of the repeats or the stray 99.
    for (int i = 0; i < Count; ++i)
        QCOMPARE(readings.at(i).at(0).value<MeterReading>().xyz.X, double(i + 1));
    for (const QList<QVariant> &d : discarded)
        QVERIFY2(d.at(0).toString().startsWith(QLatin1String("Result is XYZ:")),
                 qPrintable(d.at(0).toString()));
    QCOMPARE(meter.discardedCount(), discarded.size());
}

void TstSpotread::impossibleResultsAreRetried_data() {
    QTest::addColumn<QByteArray>("results"); // one per key, the last repeated
    QTest::addColumn<double>("Y");           // of the reading taken; NaN: none
    QTest::addColumn<QStringList>("reasonHas");
    QTest::newRow("NaN, then a reading")
        << QByteArray("nan 1.000000 1.000000;2.000000 3.000000 4.000000") << 3.0 << QStringList();
    QTest::newRow("infinite, then a reading")
        << QByteArray("1.000000 inf 1.000000;2.000000 3.000000 4.000000") << 3.0 << QStringList();
    QTest::newRow("1e308 twice, then a reading")
        << QByteArray("1e308 1e308 1e308;1e308 1e308 1e308;2.000000 3.000000 4.000000") << 3.0
        << QStringList();
    QTest::newRow("negative white every time")
        << QByteArray("-95.050000 -100.000000 -108.900000") << qQNaN()
        << QStringList{"below zero",
                       "\"Result is XYZ: -95.050000 -100.000000 -108.900000, Yxy:", "(4 tries)"};
    QTest::newRow("NaN every time")
        << QByteArray("nan nan nan") << qQNaN()
        << QStringList{"X is not a number", "\"Result is XYZ: nan nan nan, Yxy:", "(4 tries)"};
}

void TstSpotread::impossibleResultsAreRetried() {
    QFETCH(QByteArray, results);
    QFETCH(double, Y);
    QFETCH(QStringList, reasonHas);
    Scenario s("results");
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    // The child takes its environment when it starts.
    qputenv("FAKE_SPOTREAD_RESULTS", results);
    meter.open();
    qunsetenv("FAKE_SPOTREAD_RESULTS");
    QVERIFY(ready.wait(5000));
    meter.read();
    QTRY_VERIFY_WITH_TIMEOUT(!readings.isEmpty() || !failed.isEmpty(), 10000);
    QTest::qWait(100);
    if (reasonHas.isEmpty()) {
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(readings.size(), 1);
        QCOMPARE(readings.at(0).at(0).value<MeterReading>().xyz.Y, Y);
        return;
    }
    QCOMPARE(failed.size(), 1);
    QVERIFY(readings.isEmpty());
    const QString reason = failed.at(0).at(0).toString();
    for (const QString &part : reasonHas)
        QVERIFY2(reason.contains(part), qPrintable(reason));
}

void TstSpotread::endlessOutputEndsTheMeter_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("atStart"); // before its first prompt, else after a reading's key
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("lines, never a prompt")
        << QByteArray("flood-start") << true << "more than 1 MiB without coming back to its prompt";
    QTest::newRow("lines after the key")
        << QByteArray("flood-lines") << false << "more than 1 MiB without coming back";
    QTest::newRow("one line without its end")
        << QByteArray("flood-noline") << false << "a line longer than 64 KiB";
}

void TstSpotread::endlessOutputEndsTheMeter() {
    QFETCH(QByteArray, scenario);
    QFETCH(bool, atStart);
    QFETCH(QString, reasonHas);
    Scenario s(scenario);
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    meter.open();
    if (!atStart) {
        QVERIFY(ready.wait(5000));
        meter.read();
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
    QVERIFY(readings.isEmpty());
    // Never more kept than a line's bound and one piece read from the child.
    QVERIFY2(meter.peakPendingBytes() <= SpotreadMaxLineBytes + SpotreadReadChunkBytes,
             qPrintable(QString::number(meter.peakPendingBytes())));
    for (const QString &line : meter.transcript())
        QVERIFY(line.size() <= 1000);
    // The stand-in and the program it floods through are both ended.
    const QStringList pids = s.lines(QStringLiteral("pids"));
    QVERIFY(!pids.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(pids.at(0).toLongLong()), 5000);
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
}

void TstSpotread::endlessUsageTextIsRefused_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("lines") << QByteArray("flood-lines") << "more than 1 MiB while listing";
    QTest::newRow("one line without its end")
        << QByteArray("flood-noline") << "a line longer than 64 KiB while listing";
}

void TstSpotread::endlessUsageTextIsRefused() {
    QFETCH(QByteArray, scenario);
    QFETCH(QString, reasonHas);
    Scenario s(scenario);
    SpotreadUsageReader reader;
    QSignalSpy listed(&reader, &SpotreadUsageReader::listed);
    QSignalSpy failed(&reader, &SpotreadUsageReader::failed);
    reader.start(kFake, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QVERIFY2(failed.at(0).at(0).toString().contains(reasonHas),
             qPrintable(failed.at(0).at(0).toString()));
    const QStringList pids = s.lines(QStringLiteral("pids"));
    QVERIFY(!pids.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(pids.at(0).toLongLong()), 5000);
    QTest::qWait(100);
    QVERIFY(listed.isEmpty());
    QCOMPARE(failed.size(), 1);
}

void TstSpotread::killedChildIsExplained_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<QString>("reason");
    QTest::newRow("after a line of its own")
        << QByteArray("killed")
        << QStringLiteral("spotread was ended by signal 9: Instrument status 0x42 is not known");
    // Its prompt is where it waited, not why it stopped.
    QTest::newRow("at its prompt")
        << QByteArray("killed-at-prompt") << QStringLiteral("spotread was ended by signal 9");
}

void TstSpotread::killedChildIsExplained() {
    QFETCH(QByteArray, scenario);
    QFETCH(QString, reason);
    Scenario s(scenario);
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy failed(&meter, &Meter::failed);
    meter.open();
    QVERIFY(ready.wait(5000));
    meter.read();
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
    QCOMPARE(failed.at(0).at(0).toString(), reason);
}

void TstSpotread::closeWhileReadingSaysSo() {
    Scenario s("slow");
    SpotreadMeter meter(fakeSettings());
    QSignalSpy ready(&meter, &Meter::ready);
    QSignalSpy readings(&meter, &Meter::reading);
    QSignalSpy failed(&meter, &Meter::failed);
    meter.open();
    QVERIFY(ready.wait(5000));
    const qint64 pid = meter.processId();
    meter.read();
    QTest::qWait(100);
    QVERIFY(failed.isEmpty());
    meter.close();
    // Said before close() returns, so nobody waits for the reading.
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(QLatin1String("closed while a reading")),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(!meter.isReady());
    QTRY_VERIFY_WITH_TIMEOUT(GroupGone(pid), 5000);
    QVERIFY(readings.isEmpty());
    QCOMPARE(failed.size(), 1);
    // A close between readings has nothing to report.
    Scenario again("reading");
    SpotreadMeter idle(fakeSettings());
    QSignalSpy idleReady(&idle, &Meter::ready);
    QSignalSpy idleFailed(&idle, &Meter::failed);
    idle.open();
    QVERIFY(idleReady.wait(5000));
    idle.close();
    QVERIFY(idleFailed.isEmpty());
}

void TstSpotread::hangAtStartIsEnded() {
    Scenario s("hang");
    SpotreadSettings settings = fakeSettings();
    settings.startupTimeoutMs = 700;
    SpotreadMeter meter(settings);
    QSignalSpy failed(&meter, &Meter::failed);
    QSignalSpy ready(&meter, &Meter::ready);
    meter.open();
    // Both the program and the helper it started are running before the deadline.
    QTRY_COMPARE_WITH_TIMEOUT(s.lines("pids").size(), 2, 3000);
    const QStringList pids = s.lines("pids");
    for (const QString &pid : pids)
        QVERIFY(!ProcessGone(pid.toLongLong()));
    QVERIFY(failed.wait(5000));
    QVERIFY2(
        failed.at(0).at(0).toString().contains(QLatin1String("found no instrument within 0.7 s")),
        qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(ready.isEmpty());
    for (const QString &pid : pids)
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid.toLongLong()), 5000);
}

void TstSpotread::waitingIsSaidAtOnce_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("figure"); // the deadline as the text gives it
    QTest::addColumn<QString>("end");    // the signal that ends the start
    QTest::newRow("no instrument") << QByteArray("noinstrument") << 20000 << "20"
                                   << "failed";
    QTest::newRow("hangs past the deadline") << QByteArray("hang") << 700 << "0.7"
                                             << "failed";
    QTest::newRow("comes to its prompt") << QByteArray("reading") << 4500 << "4.5"
                                         << "ready";
}

// A start that stays quiet for as long as the deadline is said before it ends, with the
// deadline this meter was given.
void TstSpotread::waitingIsSaidAtOnce() {
    QFETCH(QByteArray, scenario);
    QFETCH(int, timeoutMs);
    QFETCH(QString, figure);
    QFETCH(QString, end);
    Scenario s(scenario);
    SpotreadSettings settings = fakeSettings();
    settings.startupTimeoutMs = timeoutMs;
    SpotreadMeter meter(settings);
    QStringList events;
    connect(&meter, &Meter::waiting, &meter, [&](const QString &text) { events << text; });
    connect(&meter, &Meter::failed, &meter, [&] { events << QStringLiteral("failed"); });
    connect(&meter, &Meter::ready, &meter, [&] { events << QStringLiteral("ready"); });
    meter.open();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 5000);
    QCOMPARE(
        events,
        (QStringList{
            QStringLiteral("waiting for spotread to find the meter (up to %1 s)\u2026").arg(figure),
            end}));
    meter.close();
    QTest::qWait(50);
    QCOMPARE(events.size(), 2); // said once per start
}

void TstSpotread::usageReader() {
    Scenario s("reading");
    SpotreadUsageReader reader;
    QSignalSpy listed(&reader, &SpotreadUsageReader::listed);
    QSignalSpy failed(&reader, &SpotreadUsageReader::failed);
    reader.start(kFake, 5000);
    QVERIFY(listed.wait(5000));
    QVERIFY(failed.isEmpty());
    const SpotreadUsage usage = listed.at(0).at(0).value<SpotreadUsage>();
    QCOMPARE(usage.ports.size(), 3);
    QCOMPARE(usage.displayTypes.size(), 4);
    QCOMPARE(usage.displayTypes.at(3).selectors, (QStringList{"l", "c"}));
    QCOMPARE(usage.displayTypes.at(3).description, QStringLiteral("Other: l = LCD, c = CRT"));
}

void TstSpotread::usageReaderDeadline() {
    Scenario s("hang");
    SpotreadUsageReader reader;
    QSignalSpy listed(&reader, &SpotreadUsageReader::listed);
    QSignalSpy failed(&reader, &SpotreadUsageReader::failed);
    reader.start(kFake, 500);
    QVERIFY(failed.wait(5000));
    QVERIFY(failed.at(0).at(0).toString().contains(QLatin1String("did not finish listing")));
    QTRY_COMPARE_WITH_TIMEOUT(s.lines("pids").size(), 2, 3000);
    for (const QString &pid : s.lines("pids"))
        QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid.toLongLong()), 5000);
    QTest::qWait(100);
    QVERIFY(listed.isEmpty());
}

void TstSpotread::missingProgram() {
    SpotreadSettings settings;
    settings.program = QStringLiteral("/nonexistent/spotread");
    SpotreadMeter meter(settings);
    QSignalSpy failed(&meter, &Meter::failed);
    meter.open();
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(QLatin1String("/nonexistent/spotread")));
}

// ArgyllCMS 2.3.1 itself, with no meter attached: it either says so and ends, or hangs while it
// looks for one (as it does on this kind of machine, also while listing its ports for -?). Either
// way the meter fails with a reason within its deadline, the port list comes or its deadline is
// said, and no spotread process is left behind.
void TstSpotread::realSpotreadWithoutInstrument() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("spotread"));
    if (program.isEmpty())
        QSKIP("ArgyllCMS's spotread is not installed");
    const QSet<qint64> before = SpotreadProcesses();

    SpotreadSettings settings;
    settings.program = program;
    settings.startupTimeoutMs = 2000;
    SpotreadMeter meter(settings);
    QSignalSpy failed(&meter, &Meter::failed);
    QSignalSpy ready(&meter, &Meter::ready);
    meter.open();
    QVERIFY(failed.wait(15000) || !failed.isEmpty());
    QVERIFY(ready.isEmpty());
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY2(reason.contains(QLatin1String("found no instrument within 2 s")) ||
                 reason.contains(QLatin1String("instrument"), Qt::CaseInsensitive),
             qPrintable(reason));

    SpotreadUsageReader reader;
    QSignalSpy listed(&reader, &SpotreadUsageReader::listed);
    QSignalSpy refused(&reader, &SpotreadUsageReader::failed);
    reader.start(program, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty() || !refused.isEmpty(), 15000);
    if (!refused.isEmpty())
        QVERIFY2(refused.at(0).at(0).toString().contains(QLatin1String("did not finish listing")),
                 qPrintable(refused.at(0).at(0).toString()));

    QTRY_VERIFY_WITH_TIMEOUT((SpotreadProcesses() - before).isEmpty(), 5000);
}

QTEST_GUILESS_MAIN(TstSpotread)
#include "tst_spotread.moc"
