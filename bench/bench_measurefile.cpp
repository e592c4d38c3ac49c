// The cost of keeping a run on disk as it is measured: N readings appended one by one to the
// CSV through the writer a run uses (each row handed to the system before the next reading), and
// for comparison the whole file written once at the end. Prints the time per reading (median and
// slowest of the runs); the goal is at most 0.1 ms a reading. Usage: bench_measurefile [N] [RUNS]
#include "measure/MeasureFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QVector<Reading> readings(int n) {
    QVector<Reading> out;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < n; ++i) {
        Reading r;
        const double level = 100.0 * i / qMax(1, n - 1);
        r.patch = QStringLiteral("gray %1 %").arg(level, 0, 'f', 1);
        r.percent = {level, level, level};
        r.codes = {64 + i % 877, 64 + i % 877, 64 + i % 877};
        r.xyz = {0.9505 * level * 1.0001, level * 0.99997, 1.089 * level * 1.00003};
        r.time = start.addMSecs(i * 700);
        r.words = {i * 7 + 1, i * 7 + 2, i * 7 + 3, i * 7 + 4, i * 7 + 5, i * 7 + 6, i * 7 + 7};
        out << r;
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? qMax(1, atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? qMax(1, atoi(argv[2])) : 5;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    MeasureRun run;
    run.header.series = QStringLiteral("grayscale-%1").arg(n);
    run.header.meter = QStringLiteral("simulated");
    const QVector<Reading> all = readings(n);

    std::vector<double> appended, slowest, whole;
    for (int k = 0; k < runs; ++k) {
        MeasureCsvAppender csv;
        QString error;
        if (!csv.start(path, run, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        double worst = 0;
        QElapsedTimer total;
        total.start();
        for (const Reading &r : all) {
            QElapsedTimer one;
            one.start();
            if (!csv.append(r, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            worst = std::max(worst, one.nsecsElapsed() / 1e6);
        }
        appended.push_back(total.nsecsElapsed() / 1e6 / n);
        slowest.push_back(worst);
        csv.close();

        MeasureRun done = run;
        done.readings = all;
        QElapsedTimer once;
        once.start();
        if (!WriteMeasureCsv(path, done, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        whole.push_back(once.nsecsElapsed() / 1e6);
    }
    std::printf("%d readings, %d runs\n", n, runs);
    std::printf("appended as measured: %.4f ms a reading (median), slowest single row %.3f ms "
                "(goal: 0.1 ms a reading)\n",
                median(appended), median(slowest));
    std::printf("the whole file at the end, with results: %.2f ms (%.4f ms a reading)\n",
                median(whole), median(whole) / n);
    return 0;
}
