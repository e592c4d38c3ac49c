// How long one repaint of each chart takes with 256 readings, on screen (offscreen platform)
// and into an export image: the median and the worst of a few hundred, in wall time and in the
// process's CPU time (all threads: Qt fills large areas on helper threads), which the machine's
// other load does not inflate.
#include "support/ChartFixtures.h"

#include "measureview/ChartPainter.h"
#include "measureview/ChartWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

void WaitExposed(QWidget &w) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (w.windowHandle() && w.windowHandle()->isExposed())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
}

double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
    double median;
    double worst;
    double cpuMedian;
};

template <typename F> Figures Measure(int runs, F &&once) {
    std::vector<double> ms, cpu;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        const double c0 = ProcessCpuMs();
        t.start();
        once(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(ProcessCpuMs() - c0);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return {ms[ms.size() / 2], ms.back(), cpu[cpu.size() / 2]};
}

const char *Name(ChartKind kind, bool log) {
    switch (kind) {
    case ChartKind::Luminance:
        return log ? "luminance, log" : "luminance";
    case ChartKind::Gamma:
        return "gamma per step";
    case ChartKind::RgbBalance:
        return "RGB balance";
    case ChartKind::DeltaE:
        return "ΔE2000 bars";
    case ChartKind::Chromaticity:
        return "u′v′ diagram";
    }
    return "";
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    constexpr int kPoints = 256, kRuns = 300;
    const chartfixtures::Grayscale g = chartfixtures::MakeGrayscale(kPoints);
    std::printf("%d points per series, %d repaints each; milliseconds: wall median / worst "
                "(CPU median)\n",
                kPoints, kRuns);
    std::printf("%-16s %-30s %-30s\n", "chart", "widget 1000x600", "image 1600x1000");
    bool wallWithin = true, cpuWithin = true;
    for (ChartKind kind : chartfixtures::AllKinds()) {
        for (bool log : {false, true}) {
            if (log && kind != ChartKind::Luminance)
                continue;
            ChartData data = chartfixtures::Chart(kind, g);
            if (kind == ChartKind::Chromaticity) {
                // As many points as the others: every gray step's white point.
                QStringList labels;
                QVector<QPointF> measured, target;
                for (int i = 0; i < kPoints; ++i) {
                    labels << g.steps.labels[i];
                    measured << QPointF(0.3127 - 0.006 * (1 - i / 255.0),
                                        0.3290 - 0.008 * (1 - i / 255.0));
                    target << QPointF(0.3127, 0.3290);
                }
                data = ChromaticityChartData(labels, measured, target);
            }
            ChartWidget w;
            w.setChartData(data);
            w.setLogScale(log);
            w.resize(1000, 600);
            w.show();
            WaitExposed(w);
            // Selection moves each time, as with the arrow keys: layout and paint both count.
            const Figures onScreen = Measure(kRuns, [&](int i) {
                w.setSelection(0, i % kPoints);
                w.repaint();
            });
            const Figures image = Measure(kRuns / 3, [&](int) {
                const QImage picture = RenderChart(data, QSize(1600, 1000), 1.0, log);
                (void)picture;
            });
            // Padded in characters: the names are not all ASCII.
            std::printf("%s %7.2f / %7.2f (%6.2f)       %7.2f / %7.2f (%6.2f)\n",
                        qPrintable(QString::fromUtf8(Name(kind, log)).leftJustified(16)),
                        onScreen.median, onScreen.worst, onScreen.cpuMedian, image.median,
                        image.worst, image.cpuMedian);
            wallWithin = wallWithin && onScreen.median <= 16.0;
            cpuWithin = cpuWithin && onScreen.cpuMedian <= 16.0;
        }
    }
    std::printf("median repaint within 16 ms: CPU %s, wall %s (wall time includes waiting for "
                "a core on a busy machine)\n",
                cpuWithin ? "yes" : "NO", wallWithin ? "yes" : "NO");
    return 0;
}
