// Prints time and memory of reading the largest history files the readers accept: the rows
// alone, and the rows put into the shown window's history list as a load does (the whole file in
// one step; and row by row, for comparison), until the list has been laid out again. Memory is
// the growth of the resident set from before the read to after the list, also as a multiple of
// the file's size.
#include "app/App.h"
#include "app/HistoryListView.h"
#include "app/Window1.h"
#include "bench/BenchSupport.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/HistoryLine.h"
#include "sim/VirtualSerialPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>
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
    bench::waitExposed(window);
    QApplication::processEvents();

    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    HistoryTable rows;
    const QString failure = ReadHistoryFile(path, &rows);
    const qint64 readMs = t.elapsed();
    const qint64 afterRead = statusKiB("VmRSS:");
    t.restart();
    if (oneByOne) {
        for (int i = 0; i < rows.size(); ++i)
            AppendHistoryRow(window.User_LB, rows.row(i));
    } else {
        ReplaceHistoryRows(window.User_LB, std::move(rows));
    }
    QApplication::processEvents();
    const qint64 listMs = t.elapsed();
    const qint64 afterList = statusKiB("VmRSS:");
    const int count = HistoryRowCount(window.User_LB);
    std::printf("%-24s %9lld bytes %7d rows  read %5lld ms  into the window %5lld ms  "
                "(in all %5lld ms)  +%6lld KiB read, +%6lld KiB list = %.1fx file  %s\n",
                label, bytes, count, readMs, listMs, readMs + listMs, afterRead - before,
                afterList - afterRead, double(afterList - before) * 1024 / double(bytes),
                failure.isEmpty() ? "" : qPrintable(failure));
    if (count > 0)
        std::printf("%-24s first row %s, last row %s\n", label,
                    qPrintable(HistoryLine(HistoryRowAt(window.User_LB, 0))),
                    qPrintable(HistoryLine(HistoryRowAt(window.User_LB, count - 1))));

    // The reading speed apart from first-touch memory and the machine's load: the best of five
    // more reads.
    qint64 bestNs = -1, bestCpuNs = -1;
    for (int i = 0; i < 5; ++i) {
        HistoryTable again;
        const qint64 cpu0 = threadCpuNs();
        t.restart();
        ReadHistoryFile(path, &again);
        const qint64 ns = t.nsecsElapsed(), cpuNs = threadCpuNs() - cpu0;
        bestNs = bestNs < 0 ? ns : qMin(bestNs, ns);
        bestCpuNs = bestCpuNs < 0 ? cpuNs : qMin(bestCpuNs, cpuNs);
    }
    std::printf("%-24s read best of 5: %.1f ms = %.0f MB/s wall, %.1f ms = %.0f MB/s CPU\n", label,
                double(bestNs) / 1e6, double(bytes) / 1e6 / (double(bestNs) / 1e9),
                double(bestCpuNs) / 1e6, double(bytes) / 1e6 / (double(bestCpuNs) / 1e9));
}
} // namespace

namespace {
bool writeTo(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // Each case runs in a fresh process that has only read its file, so that neither the making
    // of the files nor another case's freed memory shows in its figures.
    if (argc < 3) {
        QTemporaryDir dir;
        // Typical rows at the row limit.
        const QString typical = dir.filePath(QStringLiteral("typical.txt"));
        // Rows that all differ, so that none shares its record with another.
        const QString distinct = dir.filePath(QStringLiteral("distinct.txt"));
        // Longest rows at the row limit: about 16 MiB.
        const QString big = dir.filePath(QStringLiteral("big.txt"));
        {
            QByteArray rows;
            for (int i = 0; i < kMaxHistoryRows; ++i)
                rows += "ColorWindow10b,," + QByteArray::number(i % 1024) + ',' +
                        QByteArray::number(i / 1024) + ",512\n";
            QByteArray longRows = ("ColorWindow8b," + QByteArray(64, '1') + ",191,128,64\n")
                                      .repeated(kMaxHistoryRows);
            longRows.truncate(kMaxHistoryFileBytes);
            if (!writeTo(typical, QByteArray("ColorBars75,,,,\nGrayField%,50,,,\n")
                                      .repeated(kMaxHistoryRows / 2)) ||
                !writeTo(distinct, rows) || !writeTo(big, longRows))
                return 1;
        }
        const struct {
            const char *which;
            QString path;
        } cases[] = {{"typical", typical},
                     {"typical-single", typical},
                     {"distinct", distinct},
                     {"long", big}};
        for (const auto &c : cases) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(c.which), c.path});
            child.waitForFinished(-1);
        }
        return 0;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const qint64 bytes = QFileInfo(path).size();
    const bool oneByOne = qstrcmp(argv[1], "typical-single") == 0;
    if (oneByOne || qstrcmp(argv[1], "typical") == 0)
        run(oneByOne ? "typical rows, one by one" : "typical rows", path, bytes, oneByOne);
    else if (qstrcmp(argv[1], "distinct") == 0)
        run("distinct rows", path, bytes, false);
    else
        run("long rows, 16 MiB", path, bytes, false);
    std::printf("peak resident set: %lld KiB\n", statusKiB("VmHWM:"));
    return 0;
}
