// The spotread meter against a stand-in that prints ArgyllCMS 2.3.1's own texts: readings,
// misreads, a calibration request, an instrument that is not there and a start-up that hangs;
// and Debian's own spotread with no instrument attached.
#include "measure/SpotreadMeter.h"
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
    void hangAtStartIsEnded();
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
    QTest::newRow("not a number") << " Result is XYZ: 1.0 nan 2.0, Yxy: 1 2 3" << false << 0.0
                                  << 0.0 << 0.0;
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
