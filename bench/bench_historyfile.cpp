// Prints time and memory of reading the largest history files the readers accept: the rows
// alone, and the rows appended to a shown history list widget as a load does (in one batch; and
// one by one, as loads did before, for comparison), until the list has been laid out again.
#include "app/App.h"
#include "app/Window1.h"
#include "bench/BenchSupport.h"
#include "history/HistoryRow.h"
#include "protocol/HistoryFileIO.h"
#include "sim/VirtualSerialPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <ctime>

namespace {
using bench::DismissingDialogs;
using bench::FolderStorage;

// Resident and peak resident set size of this process, in KiB.
qint64 statusKiB(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// CPU time of this thread: on a loaded machine wall time also counts the waits for a core.
qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void run(const char *label, const QString &path, qint64 bytes, bool oneByOne) {
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    QList<HistoryRow> rows;
    const QString failure = ReadHistoryFile(path, &rows);
    const qint64 readMs = t.elapsed();
    const qint64 afterRead = statusKiB("VmRSS:");
    // The reading speed apart from first-touch memory and the machine's load: the best of five
    // more reads.
    qint64 bestNs = -1, bestCpuNs = -1;
    for (int i = 0; i < 5; ++i) {
        QList<HistoryRow> again;
        const qint64 cpu0 = threadCpuNs();
        t.restart();
        ReadHistoryFile(path, &again);
        const qint64 ns = t.nsecsElapsed(), cpuNs = threadCpuNs() - cpu0;
        bestNs = bestNs < 0 ? ns : qMin(bestNs, ns);
        bestCpuNs = bestCpuNs < 0 ? cpuNs : qMin(bestCpuNs, cpuNs);
    }
    // The main window's own list, shown, with everything the window attaches to it.
    QTemporaryDir prefs;
    Platform platform;
    platform.serial = std::make_unique<VirtualSerialPort>();
    platform.dialogs = std::make_unique<DismissingDialogs>();
    platform.storage = std::make_unique<FolderStorage>(prefs.path());
    platform.ticks = std::make_unique<ElapsedTickCounter>();
    App app;
    Window1 window(std::move(platform), app.menuBar());
    window.show();
    QApplication::processEvents();
    QTreeWidget &list = *window.User_LB;
    t.restart();
    if (oneByOne) {
        for (const HistoryRow &row : rows)
            AppendHistoryRow(&list, row);
    } else {
        AppendHistoryRows(&list, rows);
    }
    QApplication::processEvents();
    const qint64 listMs = t.elapsed();
    const qint64 afterList = statusKiB("VmRSS:");
    std::printf("%-24s %9lld bytes %7lld rows  read %5lld ms, +%6lld KiB (%.1fx file)  "
                "list %5lld ms, +%6lld KiB  %s\n",
                label, bytes, qint64(rows.size()), readMs, afterRead - before,
                double(afterRead - before) * 1024 / double(bytes), listMs, afterList - afterRead,
                failure.isEmpty() ? "" : qPrintable(failure));
    std::printf("%-24s read best of 5: %.1f ms = %.0f MB/s wall, %.1f ms = %.0f MB/s CPU\n", label,
                double(bestNs) / 1e6, double(bytes) / 1e6 / (double(bestNs) / 1e9),
                double(bestCpuNs) / 1e6, double(bytes) / 1e6 / (double(bestCpuNs) / 1e9));
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Each case runs in a fresh process, so that one does not reuse memory the other freed.
    if (argc < 2) {
        for (const char *which : {"typical", "typical-single", "long"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(which)});
            child.waitForFinished(-1);
        }
        return 0;
    }
    const bool oneByOne = qstrcmp(argv[1], "typical-single") == 0;
    const bool typicalCase = oneByOne || qstrcmp(argv[1], "typical") == 0;
    QTemporaryDir dir;
    // Longest rows at the row limit: about 16 MiB.
    const QByteArray longRow = "ColorWindow8b," + QByteArray(64, '1') + ",191,128,64\n";
    QByteArray big = longRow.repeated(kMaxHistoryRows);
    big.truncate(kMaxHistoryFileBytes);
    const QString bigPath = dir.filePath(QStringLiteral("big.txt"));
    QFile f(bigPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(big) != big.size())
        return 1;
    f.close();
    // Typical rows at the row limit.
    const QByteArray typical =
        QByteArray("ColorBars75,,,,\nGrayField%,50,,,\n").repeated(kMaxHistoryRows / 2);
    const QString typicalPath = dir.filePath(QStringLiteral("typical.txt"));
    QFile g(typicalPath);
    if (!g.open(QIODevice::WriteOnly) || g.write(typical) != typical.size())
        return 1;
    g.close();
    if (typicalCase)
        run(oneByOne ? "typical rows, one by one" : "typical rows", typicalPath, typical.size(),
            oneByOne);
    else
        run("long rows, 16 MiB", bigPath, big.size(), false);
    std::printf("peak resident set: %lld KiB\n", statusKiB("VmHWM:"));
    return 0;
}
