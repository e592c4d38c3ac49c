// hxt2416-desktop's start-up against the floor of any Qt Widgets program: a minimal main window
// with a menu bar (bench_startup_minimal). Both run alternately, offscreen, with a fresh
// preferences folder and no serial port named; each prints its CPU time and ends once its main
// window is on the screen. Prints the medians and the ratio of the two.
//   bench_startup [runs]   (default 15 of each)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The sample at fraction `p` (0 to 1) of the sorted samples, nearest rank.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

struct Sample {
    double wallMs = -1; // process start to "shown" read
    double cpuMs = -1;  // the child's own CPU time by then, loading of its libraries included
};

Sample runOnce(const QString &program, const QProcessEnvironment &env) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(program);
    QElapsedTimer t;
    t.start();
    child.start();
    QByteArray out;
    Sample s;
    while (child.waitForReadyRead(20000)) {
        out += child.readAllStandardOutput();
        const int at = out.indexOf("shown ");
        if (at >= 0 && out.endsWith('\n')) {
            s.wallMs = double(t.nsecsElapsed()) / 1e6;
            s.cpuMs = out.mid(at + 6).trimmed().toDouble();
            break;
        }
    }
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished();
    }
    return s;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 15;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HXT_EXIT_WHEN_SHOWN"), QStringLiteral("1"));

    const QString programs[2] = {QStringLiteral(HXT_MINIMAL_PROGRAM),
                                 QStringLiteral(HXT_DESKTOP_PROGRAM)};
    const char *names[2] = {"minimal Qt Widgets window", "hxt2416-desktop"};
    std::vector<double> wall[2], cpu[2];
    // Alternating, so that the machine's load falls on both alike.
    for (int run = 0; run < runs; ++run) {
        for (int p = 0; p < 2; ++p) {
            const Sample s = runOnce(programs[p], env);
            if (s.wallMs < 0) {
                std::printf("%s: the window was not shown\n", names[p]);
                return 1;
            }
            wall[p].push_back(s.wallMs);
            cpu[p].push_back(s.cpuMs);
        }
    }
    double medianWall[2], medianCpu[2];
    for (int p = 0; p < 2; ++p) {
        medianWall[p] = percentile(wall[p], 0.5);
        medianCpu[p] = percentile(cpu[p], 0.5);
        std::printf("%-26s process start to window shown: median %6.1f ms, best %6.1f ms; "
                    "CPU median %6.1f ms (%d runs)\n",
                    names[p], medianWall[p], percentile(wall[p], 0.0), medianCpu[p], runs);
    }
    std::printf("ratio hxt2416-desktop / minimal: wall %.2fx, CPU %.2fx\n",
                medianWall[1] / medianWall[0], medianCpu[1] / medianCpu[0]);
    return 0;
}
