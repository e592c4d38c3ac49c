// Reading a free list (a CSV of levels given as the series): rows per second for lists of 10 000
// and 400 000 patches, each named, as the tool and the window read them before anything is sent.
// Usage: bench_freelist [ROWS...]
#include "measure/Series.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    QVector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::max(1, std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {10000, 400000};
    std::printf("Reading a free list (best of 3):\n");
    for (int rows : sizes) {
        QByteArray csv = "name,red,green,blue\n";
        for (int i = 0; i < rows; ++i)
            csv += "patch " + QByteArray::number(i) + ',' + QByteArray::number(i % 1024) + ',' +
                   QByteArray::number((i * 7) % 1024) + ',' + QByteArray::number(1023 - i % 1024) +
                   '\n';
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer clock;
            clock.start();
            const SeriesLookup found = ParseSeriesCsv(csv, QStringLiteral("levels.csv"));
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!found.ok || found.series.patches.size() != rows) {
                std::fprintf(stderr, "%s\n", qPrintable(found.error));
                return 1;
            }
            best = std::min(best, ms);
        }
        std::printf("  %7d rows (%.1f MB): %.0f ms, %.0f rows/s\n", rows, csv.size() / 1e6, best,
                    rows / (best / 1000));
    }
    return 0;
}
