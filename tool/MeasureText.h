#pragma once

#include "measure/Findings.h"
#include "measure/Results.h"
#include "measure/Series.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What `hxt2416 measure` prints on standard output: a table of the readings and a summary that
// says what to adjust, or with --json one compact JSON object per reading and one for the summary,
// one per line.

// The table's widths, from the series, so that every row of a run lines up.
struct ReadingColumns {
    int number = 1;
    int name = 5;
};
ReadingColumns ColumnsFor(const Series &series);
// "#  patch  Y cd/m²  x  y  ΔE2000  gamma  R %  G %  B %", aligned with ReadingLine.
QString ReadingHeaderLine(const ReadingColumns &columns);
// One reading: its number in the series (from 1), name, Y, x, y and ΔE2000, and for a grey its
// step's gamma and R/G/B balance; "-" where a figure does not apply.
QString ReadingLine(const ReadingColumns &columns, int number, const Reading &reading,
                    const ReadingResult &result);
// The figures of the reading's CSV row, as numbers rounded as the CSV rounds them (null where the
// CSV cell is empty). `whiteEstimated`: judged against a white estimated without a 100 % grey.
QString ReadingJson(int number, const Reading &reading, const ReadingResult &result,
                    bool whiteEstimated);

// A run's reading lines, each printed once its figures are final. ΔE2000 and gamma are judged
// against the run's white and black, so a reading waits until every 100 % and 0 % grey the run
// measures has been read (a grey scale reads its white last); a series without a 100 % grey waits
// for the end of the run, where the white is estimated and the table says so.
class ReadingPrinter {
public:
    // `pending`: the patches this run measures (indices in `series`), `range` the generator's.
    ReadingPrinter(const Series &series, HdmiRange range, const QVector<int> &pending,
                   const Target &target, bool json);

    // Patch `patch` was read; `byPatch` and `has` hold every reading of the run so far, by patch.
    // The lines ready to print now, the column line before the first.
    QStringList measured(int patch, const QVector<Reading> &byPatch, const QVector<bool> &has);
    // The end of the run, whole or not: the lines of every reading still waiting.
    QStringList finish(const QVector<Reading> &byPatch, const QVector<bool> &has);

private:
    QStringList flush(const QVector<Reading> &byPatch, const QVector<bool> &has, bool end);

    ReadingColumns columns_;
    Target target_;
    bool json_;
    bool hasWhite_ = false;
    bool headerPrinted_ = false;
    QVector<int> referencesLeft_; // 100 % and 0 % greys of this run not read yet
    QVector<int> waiting_;        // read, not printed, in the order they were read
};

// The summary: readings and target, ΔE2000, gamma against the target, white, its chromaticity
// against the target's, black and contrast, then what to adjust (FindErrors), largest first.
// With `json` one line: the same as a JSON object.
QStringList MeasureSummaryLines(const QVector<Reading> &readings, const Results &results,
                                const Target &target, bool json);
