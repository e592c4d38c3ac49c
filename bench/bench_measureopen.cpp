// Opening a large saved run in the Measure window, shown: a run of N readings (greys and colours,
// as a long free list measures them) written to a file, then opened. Prints the time the open
// took, how late a 5 ms timer came meanwhile (the window cannot answer a click later than that),
// and the process's peak memory against the file's size.
// Run with QT_QPA_PLATFORM=offscreen (or on a display). Usage: bench_measureopen [ROWS...]
#include "BenchSupport.h"
#include "measure/MeasureFile.h"
#include "measurewindow/MeasureCharts.h"
#include "measurewindow/MeasureWindow.h"
#include "platform/QtSerialPortBackend.h"
#include "session/GeneratorSession.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

// Peak resident memory over the whole process so far, which getrusage gives in kilobytes on Linux;
// it never falls, so the figure printed for a later size also covers every earlier size and the
// separately timed parts.
long peakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Current resident memory, taken from the second field of /proc/self/statm and counted at 4 KiB a
// page; it gives 0 when the file cannot be opened or its two numbers cannot be read.
long currentRssKb() {
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// Builds a run of `rows` readings. Levels cycle through 0–1023, and every fourth row (i % 4 == 3)
// is a colour rather than a grey. For example, i = 151 gives codes {151, 33, 64}, since 151 * 7 =
// 1057 and 1057 % 1024 = 33.
MeasureRun makeRun(int rows) {
    MeasureRun run;
    run.header.programVersion = QStringLiteral("hxt2416-desktop bench");
    run.header.series = QStringLiteral("levels");
    run.header.meter = QStringLiteral("simulated");
    run.header.window = QStringLiteral("10%");
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
    run.readings.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        Reading r;
        const int level = i % 1024;
        const bool grey = i % 4 != 3;
        r.codes = grey ? Codes{level, level, level} : Codes{level, (level * 7) % 1024, 64};
        // The trailing #i keeps each patch name distinct even though levels repeat every 1024
        // rows.
        r.patch = grey ? QStringLiteral("code %1 #%2").arg(level).arg(i)
                       : QStringLiteral("codes %1 %2 %3 #%4")
                             .arg(r.codes.red)
                             .arg(r.codes.green)
                             .arg(r.codes.blue)
                             .arg(i);
        r.percent = {CodeToPercent(r.codes.red, HdmiRange::Standard),
                     CodeToPercent(r.codes.green, HdmiRange::Standard),
                     CodeToPercent(r.codes.blue, HdmiRange::Standard)};
        // Clamps a percentage to 0–100 and raises it to the power 2.4; for example, 50 % becomes
        // 100 * 0.5^2.4 ≈ 18.9.
        const auto lin = [](double p) {
            return 100.0 * std::pow(std::clamp(p, 0.0, 100.0) / 100, 2.4);
        };
        const double R = lin(r.percent.r), G = lin(r.percent.g), B = lin(r.percent.b);
        // The linear RGB goes through the sRGB-to-XYZ matrix, with 0.05 added to each of X, Y and
        // Z, so black reads 0.05 rather than 0.
        r.xyz = {0.4124 * R + 0.3576 * G + 0.1805 * B + 0.05,
                 0.2126 * R + 0.7152 * G + 0.0722 * B + 0.05,
                 0.0193 * R + 0.1192 * G + 0.9505 * B + 0.05};
        r.time = start.addMSecs(qint64(i) * 700);
        r.words = {qint64(2 * i + 1), qint64(2 * i + 2)};
        run.readings << r;
    }
    return run;
}

} // namespace

// Each argument becomes a row count of at least 1; with no arguments, it measures 10,000 and
// 100,000 rows.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QVector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::max(1, std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    QTemporaryDir dir;
    bench::DismissingDialogs dialogs;
    // No generator: opening a file sends nothing.
    GeneratorSession session(std::make_unique<QtSerialPortBackend>(QStringList{}),
                             std::make_unique<TimerClock>());
    std::printf("Opening a saved run in the shown Measure window (5 ms timer meanwhile):\n");
    int status = 0;
    for (int rows : sizes) {
        const QString path = dir.filePath(QStringLiteral("run-%1.csv").arg(rows));
        {
            QString error;
            // The built run is a temporary that is gone before the window's memory is sampled; a
            // failed write ends the program with status 1.
            if (!WriteMeasureCsv(path, makeRun(rows), &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        const double fileMb = QFileInfo(path).size() / 1e6;
        {
            // The parts of an open on their own: the file's reading, the results, the charts.
            QElapsedTimer part;
            part.start();
            // The file is read, the results are computed and the chart data is built here on their
            // own. All of it is dropped when the block ends, before the window is opened.
            const MeasureRead read = ReadMeasureCsv(path);
            const double readMs = part.nsecsElapsed() / 1e6;
            part.restart();
            const Results results = ComputeResults(read.run.readings, read.run.header.target);
            const double resultsMs = part.nsecsElapsed() / 1e6;
            part.restart();
            const QVector<Patch> planned = PatchesOfReadings(read.run.readings);
            const MeasureChartSet charts =
                BuildMeasureCharts(planned, read.run.readings, results, read.run.header.range);
            const double chartsMs = part.nsecsElapsed() / 1e6;
            std::printf("  %7d rows: file read %.0f ms, results %.0f ms, charts' data %.0f ms\n",
                        rows, readMs, resultsMs, chartsMs);
        }
        // Each size gets a fresh window, shown and exposed before the `before` sample, so the
        // resident difference is the open's alone.
        MeasureWindow window(&session, &dialogs);
        window.resize(1100, 760);
        window.show();
        bench::waitExposed(window);
        const long before = currentRssKb();

        QElapsedTimer clock;
        clock.start();
        double worstLateMs = 0;
        qint64 lastTick = 0;
        int ticks = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        // The probe fires only while the event loop runs, and `lastTick` starts at the clock's
        // start. So if the open and paint take 300 ms without processing events, they appear as
        // one gap of about 300 ms, which is printed as worstLateMs + 5.
        QObject::connect(&probe, &QTimer::timeout, &window, [&] {
            const qint64 now = clock.nsecsElapsed();
            worstLateMs = std::max(worstLateMs, (now - lastTick) / 1e6 - 5);
            lastTick = now;
            ++ticks;
        });
        probe.start();
        QString error;
        const bool opened = window.openMeasurement(path, &error);
        // openMs covers openMeasurement alone, while shownMs adds the forced repaint and the
        // pending events.
        const double openMs = clock.nsecsElapsed() / 1e6;
        // The first paint of the opened run belongs to the open.
        window.repaint();
        QCoreApplication::processEvents();
        const double shownMs = clock.nsecsElapsed() / 1e6;
        probe.stop();
        // The probe is already stopped here. A refused open marks the exit status as 1 but still
        // lets the larger sizes run.
        if (!opened) {
            std::fprintf(stderr, "refused: %s\n", qPrintable(error));
            status = 1;
            continue;
        }
        const long after = currentRssKb();
        std::printf("  %7d rows (%.1f MB): opened in %.0f ms, shown in %.0f ms; %d timer ticks, "
                    "the longest gap %.0f ms; +%.1f MB resident (%.1f× the file), peak RSS "
                    "%.1f MB\n",
                    rows, fileMb, openMs, shownMs, ticks, worstLateMs + 5,
                    (after - before) / 1024.0, (after - before) / 1024.0 / fileMb,
                    peakRssKb() / 1024.0);
        // Flushing prints each size's line before the next, larger open begins.
        std::fflush(stdout);
    }
    return status;
}
