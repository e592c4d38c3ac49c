#pragma once

#include "measure/DisplayModel.h"
#include "measure/MeasureFile.h"
#include "measure/Results.h"
#include "measure/Series.h"
#include "meter/MeasurementRun.h"
#include "meter/SpotreadMeter.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

// `hxt2416 measure SERIES`: everything read from its command line and checked before a port is
// opened.
struct MeasureRequest {
    enum class MeterKind { Spotread, Simulated };
    Series series;
    MeterKind meter = MeterKind::Spotread;
    SpotreadSettings spotread;
    DisplayModel display;
    LoopSettings loop;
    Target target;
    QString csvPath;
    QString ti3Path;
    QString targetTi3Path;   // the target's colours, for colverify to compare with
    bool rangeGiven = false; // --range: its word goes out before the first patch
    HdmiRange range = HdmiRange::Standard;
    // --resume FILE: the run completes FILE (also csvPath). `previous` holds its reading of each
    // patch of the series, `pending` the patches to measure (the ones the file lacks, or those of
    // --retake), in the series' order.
    QString resumePath;
    MeasureHeader resumedHeader;
    QVector<int> retake;
    QVector<Reading> previous;
    QVector<bool> hasPrevious;
    QVector<int> pending;
};

// The options only `measure` takes.
QList<QCommandLineOption> MeasureOptions();
// Reads SERIES (a built-in name or a free-list CSV file) and the options; an error naming the
// option, the key or the file and line, or empty.
QString ParseMeasureCommand(const QStringList &args, const QCommandLineParser &parser,
                            MeasureRequest &request);

// The header the run writes (`range`: the generator's, known once it answered).
MeasureHeader MeasureRunHeader(const MeasureRequest &request, HdmiRange range);
// The readings of a file put to the patches of `series` they measured (same name and codes in
// the file's range); a later row of a patch replaces an earlier one, as a retake appends it.
// An error naming the row that measured no patch of the series, or empty.
QString AssignReadings(const Series &series, HdmiRange range, const QVector<Reading> &readings,
                       QVector<Reading> *byPatch, QVector<bool> *has);
// "3,5,7" (1-based patch numbers up to `count`) to 0-based indices, sorted, each once.
bool ParsePatchNumbers(const QString &text, int count, QVector<int> *indices);
// The command line that completes `csv`: `arguments` (argv, program first) without --csv,
// --resume and --retake, then "--resume CSV"; quoted for a POSIX shell where needed.
QString ResumeCommandLine(const QStringList &arguments, const QString &csv);
// A value the user gave, short enough to echo in a message: words past `longest` characters end
// in "…", and so does the whole past a few lines' worth.
QString ShownValue(const QString &text, int longest = 60);
