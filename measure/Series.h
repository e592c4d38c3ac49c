#pragma once

#include "measure/Colour.h"
#include "protocol/Levels.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The patches a measurement shows. A stimulus is a video level per channel in percent (0 black,
// 100 white, in either HDMI range); a free-list patch may instead fix its 10-bit codes.

struct Codes {
    int red = 0, green = 0, blue = 0;
};

struct Patch {
    QString name;
    Rgb percent;
    bool codesGiven = false;
    Codes codes; // when codesGiven: these go out whatever the range
};

// The nearest 10-bit code of a level in percent, within the codes the range allows.
int PercentToCode(double percent, HdmiRange range);
// The level a code stands for in percent; beyond 0..100 for codes outside the range's black and
// white.
double CodeToPercent(int code, HdmiRange range);

// The codes that go out for the patch in the range. (Not "PatchCodes": the session names its
// calibration patches' codes so.)
Codes PatchCodesIn(const Patch &patch, HdmiRange range);
// The level the patch really has once it is codes: what results are computed with.
Rgb PatchPercent(const Patch &patch, HdmiRange range);
// All three channels equal: a step of the grey scale.
bool IsGray(const Patch &patch);

struct Series {
    QString name;
    QVector<Patch> patches;
};
// The index of the patch of that name, -1 if there is none.
int FindPatch(const Series &series, const QString &name);

// Whether the series shows full white: a grey at 100 %, or a grey of given codes that is white
// in one of the ranges (940 or 1023).
bool HasFullWhite(const Series &series);
// "reference white": the patch a series without full white reads first, so that every result is
// judged against a measured white, never an estimated one.
QString ReferenceWhiteName();
// The leading white WithReferenceWhite adds (by its name, as files keep it).
bool IsReferenceWhite(const Patch &patch);
// The series as it is measured: with a leading reference white when it has no full white.
Series WithReferenceWhite(Series series);

// Built-in series: "grayscale" (11 steps), "grayscale-N" (N from 2 to 256 steps, e.g. 21),
// "near-black", "near-white", "primaries", "primaries-75", "saturation", "colorchecker". FindSeries
// gives them with full white (WithReferenceWhite).
QStringList SeriesNames();
Series GrayscaleSeries(int steps);

struct SeriesLookup {
    bool ok = false;
    Series series;
    QString error; // lists the known names, or gives file and line
};
SeriesLookup FindSeries(const QString &name);

// One line of a CSV file into its cells: quotes around a cell, "" for a quote inside. False for a
// quote left open.
bool SplitCsvLine(const QString &line, QStringList *cells);

// A free list, one patch per line: [name,]R,G,B or [name,]level for a grey. Levels in percent
// with a % sign ("50%") or 10-bit codes (0..1023), one kind per row. Blank lines and lines
// beginning with # are skipped; a first row of titles only (no cell starting as a number does) is
// a header. Names are unique and hold no control character. The file is UTF-8 text: UTF-16 and
// binary files are named as such. `fileName` names the file in errors ("levels.csv:3: ..."),
// whose text is fit to print (ShownText).
SeriesLookup ParseSeriesCsv(const QByteArray &data, const QString &fileName);
// The file's series as it is measured: with full white (WithReferenceWhite).
SeriesLookup ReadSeriesFile(const QString &path);

// A file read whole, only when it is a regular file of at most `limit` bytes: a folder, a device
// or a named pipe is refused before it is opened, so a read never blocks or grows without end.
bool ReadRegularFile(const QString &path, qint64 limit, QByteArray *data, QString *error);
