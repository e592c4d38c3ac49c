// Whether the Measure window keeps its event loop turning during a run: the window, shown, runs a
// series on a virtual generator behind a pseudo-terminal at the generator's bit rate, read by the
// simulated meter, while a 5 ms timer stands for everything else the window must do in time
// (painting, the live feed, a click). Prints how late the timer came (median, 99th percentile,
// worst) and how long user input was held back at most (the longest wait for one word's reply,
// during which the send lets timers run but keeps clicks and keys for afterwards).
// Then what one reading costs the window (its charts, table and summary, painted) when it holds
// 10, 500 and 2,000 readings.
// Run with QT_QPA_PLATFORM=offscreen (or on a display). Usage: bench_measurewindow [RUNS]
#include "BenchSupport.h"
#include "PtySession.h"
#include "measurewindow/MeasureWindow.h"
#include "meter/MeasurementLoop.h"
#include "session/CommandChannel.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
    std::vector<double> lateMs;
    double longestWordMs = 0;
    double totalMs = 0;
    int readings = 0;
};

bool runOnce(const QString &series, int settleMs, Figures *f) {
    PtyGenerator pty;
    const std::unique_ptr<GeneratorSession> opened = bench::OpenPtySession(pty);
    if (!opened)
        return false;
    GeneratorSession &session = *opened;
    bench::DismissingDialogs dialogs;
    MeasureWindow window(&session, &dialogs);
    window.findChild<QComboBox *>(QStringLiteral("Series_CB"))->setCurrentText(series);
    window.findChild<QSpinBox *>(QStringLiteral("Settle_SB"))->setValue(settleMs);
    window.resize(1100, 760);
    window.show();
    bench::waitExposed(window);

    QElapsedTimer clock;
    clock.start();
    qint64 wordStart = -1;
    QObject::connect(session.channel(), &CommandChannel::replyChanged, &window, [&] {
        if (wordStart < 0)
            wordStart = clock.nsecsElapsed();
    });
    QObject::connect(&session, &WordLink::exchanged, &window, [&] {
        if (wordStart >= 0)
            f->longestWordMs =
                std::max(f->longestWordMs, double(clock.nsecsElapsed() - wordStart) / 1e6);
        wordStart = -1;
    });

    constexpr int kTickMs = 5;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kTickMs);
    qint64 lastTick = -1;
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            f->lateMs.push_back(std::max(0.0, double(now - lastTick) / 1e6 - kTickMs));
        lastTick = now;
    });

    probe.start();
    const qint64 startNs = clock.nsecsElapsed();
    QString error;
    if (!window.start(&error)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(error));
        return false;
    }
    // The window makes its loop when a run starts; the run's first word waits for this loop.
    QEventLoop wait;
    bool completed = false;
    QObject::connect(window.loop(), &MeasurementLoop::finished, &wait, [&](bool done) {
        completed = done;
        wait.quit();
    });
    QTimer::singleShot(120000, &wait, &QEventLoop::quit);
    wait.exec();
    probe.stop();
    f->totalMs = double(clock.nsecsElapsed() - startNs) / 1e6;
    f->readings = window.readings().size();
    if (!completed)
        std::fprintf(stderr, "the run did not end\n");
    return completed;
}

// The window's median time for one reading arriving when it holds `count` readings: a saved run of
// that many greys is opened, and the run says its last reading changed, as a reading taken again
// does; the time includes painting the window, which shows tab `tab` (0: the readings' table,
// 1: the luminance chart).
double perReadingMs(int count, int repeats, int tab) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    MeasureRun run;
    run.header.series = QStringLiteral("bench");
    run.header.window = QStringLiteral("10%");
    run.header.meter = QStringLiteral("simulated");
    for (int i = 0; i < count; ++i) {
        Reading r;
        const double percent = (i % 101);
        r.patch = QStringLiteral("%1%").arg(percent);
        r.percent = {percent, percent, percent};
        r.codes = {64 + int(percent * 8.76), 64 + int(percent * 8.76), 64 + int(percent * 8.76)};
        const double Y = 0.05 + 100 * std::pow(percent / 100, 2.4);
        r.xyz = {Y * 0.9505, Y, Y * 1.089};
        r.time = QDateTime::currentDateTimeUtc();
        run.readings << r;
    }
    QString error;
    if (!WriteMeasureCsv(path, run, &error))
        return -1;
    PtyGenerator pty;
    const std::unique_ptr<GeneratorSession> opened = bench::OpenPtySession(pty);
    if (!opened)
        return -1;
    bench::DismissingDialogs dialogs;
    MeasureWindow window(opened.get(), &dialogs);
    window.resize(1100, 760);
    window.show();
    bench::waitExposed(window);
    if (!window.openMeasurement(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    window.findChild<QTabWidget *>(QStringLiteral("Tabs_TW"))->setCurrentIndex(tab);
    QCoreApplication::processEvents();
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < repeats; ++i) {
        clock.start();
        emit window.run()->readingChanged(count - 1);
        QCoreApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return bench::percentile(ms, 0.5);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    struct Case {
        const char *series;
        int settleMs;
    };
    // A usual run, and a long one with no settle time, where every reading redraws the charts
    // and the table as fast as the words allow.
    const Case cases[] = {{"grayscale-21", 100}, {"grayscale-256", 0}};
    std::printf("Measure window during a run (5 ms timer; %d runs each; worst of the runs):\n",
                runs);
    int status = 0;
    for (const Case &c : cases) {
        Figures all;
        double worstTotal = 0;
        for (int i = 0; i < runs; ++i) {
            Figures f;
            if (!runOnce(QString::fromLatin1(c.series), c.settleMs, &f))
                return 1;
            all.lateMs.insert(all.lateMs.end(), f.lateMs.begin(), f.lateMs.end());
            all.longestWordMs = std::max(all.longestWordMs, f.longestWordMs);
            all.readings = f.readings;
            worstTotal = std::max(worstTotal, f.totalMs);
        }
        if (all.lateMs.empty())
            return 1;
        const double worst = bench::percentile(all.lateMs, 1.0);
        std::printf("  %s, settle %d ms: %d readings in %.0f ms; timer late: median %.2f ms, "
                    "99th percentile %.2f ms, worst %.2f ms (%zu ticks); input held at most "
                    "%.2f ms\n",
                    c.series, c.settleMs, all.readings, worstTotal,
                    bench::percentile(all.lateMs, 0.5), bench::percentile(all.lateMs, 0.99), worst,
                    all.lateMs.size(), all.longestWordMs);
        // A frame at 60 Hz; a worse tick means the run held the window up.
        if (worst > 16.0)
            status = 2;
    }
    std::printf("Measure window, one reading arriving (median of 20, painted):\n");
    for (int count : {10, 500, 2000}) {
        const double table = perReadingMs(count, 20, 0);
        const double chart = perReadingMs(count, 20, 1);
        if (table < 0 || chart < 0)
            return 1;
        std::printf("  %d readings: %.2f ms with the readings' table shown, %.2f ms with the "
                    "luminance chart\n",
                    count, table, chart);
    }
    return status;
}
