#pragma once

#include "measure/Results.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// A measurement run's files: the CSV of raw readings and its results, read back to judge again,
// and the CGATS .ti3 ArgyllCMS reads.

struct MeasureHeader {
    QString programVersion; // "hxt2416 2.70"
    QString signalFormat;   // as the generator names it, e.g. "1080p60"
    int bitDepth = 10;
    HdmiRange range = HdmiRange::Standard;
    QString window; // "10%" of the screen area, or "field"
    QString series;
    QString meter; // "spotread", "simulated"
    QStringList meterArguments;
    QString correction; // a correction file, empty for none
    QString observer;   // e.g. "1931_2"
    Target target;
};

struct MeasureRun {
    MeasureHeader header;
    QVector<Reading> readings;
};

// "# key: value" header lines, a column line, one row per reading: patch, stimulus in percent and
// codes, raw XYZ, time, word sequence numbers, then the results against the header's target.
QByteArray MeasureCsv(const MeasureRun &run);
bool WriteMeasureCsv(const QString &path, const MeasureRun &run, QString *error);
// The "# key: value" lines MeasureCsv begins with, in their order: what a resumed run compares.
QStringList MeasureCsvHeaderLines(const MeasureHeader &header);
// The first header line of `file` that differs from `run`'s, as "the file's \"L1\", this run's
// \"L2\""; empty when `run` can complete the file. The program's version and the target may
// differ (results are computed again); `compareRange` false leaves out the range, not known yet.
QString MeasureHeaderDifference(const MeasureHeader &file, const MeasureHeader &run,
                                bool compareRange);

// A run's CSV written as it is measured. start() writes the file whole (header, column line and
// the readings so far), then append() adds one row per reading, handed to the system at once, so
// a crash or a kill loses at most the reading under way. Rows written so carry the raw columns
// and leave the results empty: results depend on the white and black, known at the end, when
// WriteMeasureCsv rewrites the file whole. A row that cannot be written whole is cut off again,
// so the file always reads back.
class MeasureCsvAppender {
public:
    MeasureCsvAppender() = default;
    ~MeasureCsvAppender();
    MeasureCsvAppender(const MeasureCsvAppender &) = delete;
    MeasureCsvAppender &operator=(const MeasureCsvAppender &) = delete;

    // Errors are "path: the system's reason".
    bool start(const QString &path, const MeasureRun &run, QString *error);
    bool append(const Reading &reading, QString *error);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    QString path_;
    int fd_ = -1;
    qint64 size_ = 0;
};

// A file the run will write, under the option that names it ("--csv").
struct OutputFile {
    QString option;
    QString path;
};
// Checks the files a run will write before anything is measured: each one's folder exists and
// takes a new file, an existing file is a regular file, and no two of them, nor one of them and
// `input` (the free list being measured; empty for none), are the same file under another name
// or through a link. The first problem naming the options and paths, or empty.
QString CheckOutputFiles(const QVector<OutputFile> &outputs, const OutputFile &input = {});

struct MeasureRead {
    bool ok = false;
    MeasureRun run;
    QString error; // "file:line: why"
};
// Reads the header and raw columns back; the result columns are ignored (recomputed).
MeasureRead ParseMeasureCsv(const QByteArray &data, const QString &fileName);
MeasureRead ReadMeasureCsv(const QString &path);

// The .ti3 of the readings as ArgyllCMS's dispread writes it: RGB in percent, XYZ scaled so that
// white is Y = 100, the white's absolute XYZ in LUMINANCE_XYZ_CDM2. Target: the target's colours
// instead of the readings, for colverify to compare with.
enum class Ti3Values { Measured, Target };
QByteArray MeasureTi3(const MeasureRun &run, Ti3Values values = Ti3Values::Measured);
bool WriteMeasureTi3(const QString &path, const MeasureRun &run, Ti3Values values, QString *error);

// The patches a loaded file measured, in its order: a run judged again has no other plan.
QVector<Patch> PatchesOfReadings(const QVector<Reading> &readings);
