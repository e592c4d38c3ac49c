// Figures for hxt2416's replay: a 1000-row history file sent by the program through a
// pseudo-terminal to the virtual generator living in this process, in rows per second, beside
// the time the same bytes need on a 115200 bit/s line (10 bits a byte, sent and answered one
// after another). Usage: bench_replay [PATH-TO-hxt2416]
#include "protocol/Catalogue.h"
#include "protocol/HistoryLine.h"
#include "protocol/ReplayPlan.h"
#include "sim/PtyGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kRows = 1000;

// Catalogue patterns of every group in turn, with a user pattern of each scale every tenth row:
// the mix a test lab's file holds.
QList<HistoryRow> makeRows() {
    QList<HistoryRow> names;
    for (const Catalogue::PatternGroup &g : Catalogue::groups())
        for (const QString &name : g.historyNames)
            names.append(HistoryRow(name));
    const QList<HistoryRow> users = {
        HistoryRow(QStringLiteral("GrayWindow8b"), QStringLiteral("128")),
        HistoryRow(QStringLiteral("ColorField10b"), {}, QStringLiteral("940"),
                   QStringLiteral("512"), QStringLiteral("64")),
        HistoryRow(QStringLiteral("GrayField%"), QStringLiteral("50")),
    };
    QList<HistoryRow> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append(i % 10 == 9 ? users.at((i / 10) % users.size()) : names.at(i % names.size()));
    return rows;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString tool =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(HXT2416_BINARY);

    const QList<HistoryRow> rows = makeRows();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    qint64 wordsOut = 0;
    qint64 bytesOut = 0;
    for (const HistoryRow &row : rows) {
        file.write(HistoryLine(row).toLatin1() + '\n');
        for (const QString &word : PlanReplay(row).words) {
            ++wordsOut;
            bytesOut += word.size() + 1; // and its carriage return
        }
    }
    file.close();
    const qint64 bytesBack = wordsOut * 4; // "OK" CR LF
    const double wireSeconds = double(bytesOut + bytesBack) * 10.0 / 115200.0;

    PtyGenerator pty;
    if (!pty.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(pty.errorString()));
        return 1;
    }
    // The replay proper: from the first word after the version query to the last word.
    QElapsedTimer clock;
    qint64 firstWordMs = -1;
    qint64 lastWordMs = -1;
    qint64 words = 0;
    pty.hxt().onWord = [&](const QString &word) {
        if (word == QLatin1String("ver?"))
            return;
        if (firstWordMs < 0)
            firstWordMs = clock.elapsed();
        lastWordMs = clock.elapsed();
        ++words;
    };

    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    clock.start();
    process.start(tool, {QStringLiteral("--quiet"), QStringLiteral("--port"), pty.slavePath(),
                         QStringLiteral("replay"), path});
    loop.exec();
    const qint64 wallMs = clock.elapsed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        words != wordsOut) {
        std::fprintf(stderr, "replay failed: exit %d, %lld of %lld words\n%s\n", process.exitCode(),
                     static_cast<long long>(words), static_cast<long long>(wordsOut),
                     process.readAllStandardError().constData());
        return 1;
    }
    const double replaySeconds = double(lastWordMs - firstWordMs) / 1000.0;
    std::printf(
        "replay %d rows (%lld words, %lld bytes out, %lld back) through pty + QSerialPort\n", kRows,
        static_cast<long long>(wordsOut), static_cast<long long>(bytesOut),
        static_cast<long long>(bytesBack));
    std::printf("  replay proper  %8.3f s  %9.0f rows/s\n", replaySeconds,
                kRows / qMax(replaySeconds, 1e-6));
    std::printf("  whole program  %8.3f s  %9.0f rows/s  (start, search, replay, exit)\n",
                wallMs / 1000.0, kRows / qMax(wallMs / 1000.0, 1e-6));
    std::printf("  wire at 115200 %8.3f s  %9.0f rows/s  (the same bytes, 10 bits a byte)\n",
                wireSeconds, kRows / wireSeconds);
    return 0;
}
