#pragma once

#include "measure/DisplayModel.h"
#include "measure/MeasurementLoop.h"
#include "measure/Results.h"
#include "measure/Series.h"
#include "measure/SpotreadMeter.h"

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
};

// The options only `measure` takes.
QList<QCommandLineOption> MeasureOptions();
// Reads SERIES (a built-in name or a free-list CSV file) and the options; an error naming the
// option, the key or the file and line, or empty.
QString ParseMeasureCommand(const QStringList &args, const QCommandLineParser &parser,
                            MeasureRequest &request);

// A figure with that many decimals; "-" for one that could not be computed.
QString MeasureNumber(double v, int decimals);
// "1:05": minutes and seconds, for the time left.
QString DurationText(double seconds);
// The summary printed at the end of a run: the results' own lines, and the gamma's error.
QStringList MeasureSummaryLines(const ResultSummary &summary, const Target &target);
