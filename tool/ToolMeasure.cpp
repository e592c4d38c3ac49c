/*
 * Turns the `measure` command line into a checked MeasureRequest before any port opens, and holds
 * the helpers used around a run. ParseMeasureCommand resolves the series, picks the meter, refuses
 * options that belong to the other meter, and reads the loop and output options with range checks.
 * With --resume it reads the CSV, compares its header with the one this request would write
 * (MeasureRunHeader), puts its rows to patches (AssignReadings), and narrows `pending` to the
 * missing patches or to those of --retake. ResumeCommandLine rebuilds a command that continues a
 * file, and ShownValue shortens user text for messages. Errors come back as a string, empty on
 * success.
 */
#include "tool/ToolMeasure.h"

#include "measure/MeasureFile.h"
#include "meter/SimulatedMeter.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// An option with only a long name and no description; `valueName` is the placeholder help shows
// for its value.
QCommandLineOption valueOption(const char *name, const char *valueName) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(valueName));
}

// Parses base 10 after trimming, so "0x10" fails and " 42 " gives 42. The range is checked on the
// 64-bit value before narrowing, so a number too large for int fails instead of wrapping. `*value`
// is left untouched on failure.
bool readWhole(const QString &text, qint64 low, qint64 high, int *value) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    *value = int(v);
    return true;
}

// NaN compares false with both bounds, so without the isfinite test it would pass the range check.
// `*value` is written only on success.
bool readNumber(const QString &text, double low, double high, double *value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// True on any character of Unicode category Cc, such as a line feed or a tab.
bool hasControl(const QString &text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// Single quotes for a POSIX shell, where the word needs any.
QString shellWord(const QString &word) {
    // Characters taken literally in a shell word here. Any other character, or an empty word,
    // makes the whole word quoted.
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./=:,%+@");
    bool quote = word.isEmpty();
    for (const QChar c : word)
        quote = quote || !plain.contains(c);
    if (!quote)
        return word;
    QString w = word;
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so it's gives 'it'\''s'.
    w.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + w + QLatin1Char('\'');
}

} // namespace

// Every option takes a value except no-calibrate, field and until-stable, which are flags.
QList<QCommandLineOption> MeasureOptions() {
    return {valueOption("meter", "spotread|simulated"),
            valueOption("spotread", "path"),
            valueOption("meter-port", "n"),
            valueOption("display-type", "x"),
            valueOption("correction", "file"),
            valueOption("observer", "x"),
            QCommandLineOption(QStringLiteral("no-calibrate")),
            valueOption("display", "spec"),
            valueOption("window", "pct"),
            QCommandLineOption(QStringLiteral("field")),
            valueOption("settle", "ms"),
            QCommandLineOption(QStringLiteral("until-stable")),
            valueOption("insert-every", "n"),
            valueOption("insert-seconds", "s"),
            valueOption("insert-level", "pct"),
            valueOption("target", "target"),
            valueOption("csv", "file"),
            valueOption("ti3", "file"),
            valueOption("target-ti3", "file"),
            valueOption("range", "range"),
            valueOption("resume", "file"),
            valueOption("retake", "n,m")};
}

// Returns at the first error, so `m` may be partly filled then. `args` must hold SERIES first.
QString ParseMeasureCommand(const QStringList &args, const QCommandLineParser &parser,
                            MeasureRequest &m) {
    const auto given = [&parser](const char *name) {
        return parser.isSet(QString::fromLatin1(name));
    };
    const auto value = [&parser](const char *name) {
        return parser.value(QString::fromLatin1(name));
    };

    // The series: a built-in name, or a file of levels.
    const QString name = args.constFirst();
    // A built-in name wins. The text is read as a file only if it exists, ends in .csv or holds a
    // slash; otherwise the built-in lookup's error is returned.
    SeriesLookup found = FindSeries(name);
    QString seriesFile;
    if (!found.ok) {
        const QFileInfo file(name);
        if (file.exists() || name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
            name.contains(QLatin1Char('/'))) {
            found = ReadSeriesFile(name);
            seriesFile = name;
        }
        if (!found.ok)
            return found.error;
    }
    m.series = found.series;

    const QString meter = value("meter").toLower();
    // Spotread is the default when --meter is absent. The value is lowercased, so "Simulated" is
    // accepted.
    if (!given("meter") || meter == QLatin1String("spotread"))
        m.meter = MeasureRequest::MeterKind::Spotread;
    else if (meter == QLatin1String("simulated"))
        m.meter = MeasureRequest::MeterKind::Simulated;
    else
        return QStringLiteral("--meter takes spotread or simulated, not \"%1\"")
            .arg(ShownValue(value("meter")));
    const bool simulated = m.meter == MeasureRequest::MeterKind::Simulated;

    // spotread's options mean nothing to the simulated meter, and --display nothing to spotread.
    for (const char *option :
         {"spotread", "meter-port", "display-type", "correction", "observer", "no-calibrate"}) {
        if (simulated && given(option))
            return QStringLiteral("--%1 is for --meter spotread").arg(QLatin1String(option));
    }
    if (!simulated && given("display"))
        return QStringLiteral("--display describes the simulated meter's display: it needs "
                              "--meter simulated");
    if (simulated) {
        // Called even without --display, with an empty value, so the simulated meter always gets a
        // parsed model.
        const DisplayModelParse display = ParseDisplayModel(value("display"));
        if (!display.ok)
            return QStringLiteral("--display: %1").arg(ShownValue(display.error));
        m.display = display.model;
    } else {
        // They go into the file's header lines, which a line break would cut.
        for (const char *option : {"spotread", "display-type", "correction", "observer"})
            if (hasControl(value(option)))
                return QStringLiteral("--%1: the value holds a control character (a line break, "
                                      "a tab): \"%2\"")
                    .arg(QLatin1String(option), ShownValue(value(option)));
        m.spotread.program = value("spotread");
        // The port stays as SpotreadSettings' default unless --meter-port is given.
        if (given("meter-port") && !readWhole(value("meter-port"), 1, 99, &m.spotread.port))
            return QStringLiteral("--meter-port takes spotread's port number from 1 to 99, not "
                                  "\"%1\"")
                .arg(ShownValue(value("meter-port")));
        m.spotread.displayType = value("display-type").trimmed();
        // Trimmed first, so a value of only spaces counts as empty and is refused.
        if (given("display-type") && m.spotread.displayType.isEmpty())
            return QStringLiteral("--display-type needs a type (see spotread -?)");
        m.spotread.correction = value("correction");
        // The correction must already be a regular file; a directory or a missing path is refused
        // here.
        if (given("correction") && !QFileInfo(m.spotread.correction).isFile())
            return QStringLiteral("--correction: no file %1").arg(ShownValue(value("correction")));
        m.spotread.observer = value("observer").trimmed();
        m.spotread.noCalibrate = given("no-calibrate");
    }

    if (given("field") && given("window"))
        return QStringLiteral("--field and --window exclude each other");
    m.loop.field = given("field");
    if (given("window")) {
        QString text = value("window").trimmed();
        // The percent sign is optional: "10%" and "10" read alike. An empty WindowSizeWord means
        // the generator has no window of that size, and the message lists the sizes it has.
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        if (!readNumber(text, 0, 100, &m.loop.windowPercent) ||
            WindowSizeWord(m.loop.windowPercent).isEmpty()) {
            QStringList sizes;
            for (double p : WindowSizePercents())
                sizes << QString::number(p);
            return QStringLiteral("--window takes one of the generator's sizes: %1 (not \"%2\")")
                .arg(sizes.join(QStringLiteral(", ")), ShownValue(value("window")));
        }
    }
    // The upper bound of 600000 ms is ten minutes.
    if (given("settle") && !readWhole(value("settle"), 0, 600000, &m.loop.settleMs))
        return QStringLiteral("--settle takes milliseconds from 0 to 600000, not \"%1\"")
            .arg(ShownValue(value("settle")));
    m.loop.untilStable = given("until-stable");
    if (given("insert-every") &&
        !readWhole(value("insert-every"), 1, 10000, &m.loop.insertEveryPatches))
        return QStringLiteral("--insert-every takes a number of patches from 1 to 10000, not "
                              "\"%1\"")
            .arg(ShownValue(value("insert-every")));
    if (given("insert-seconds") &&
        !readWhole(value("insert-seconds"), 1, 86400, &m.loop.insertEverySeconds))
        return QStringLiteral("--insert-seconds takes seconds from 1 to 86400, not \"%1\"")
            .arg(ShownValue(value("insert-seconds")));
    // Unlike the counts above, the level may be fractional, such as 12.5.
    if (given("insert-level") && !readNumber(value("insert-level"), 0, 100, &m.loop.insertPercent))
        return QStringLiteral("--insert-level takes a level from 0 to 100 %, not \"%1\"")
            .arg(ShownValue(value("insert-level")));

    if (given("target")) {
        const TargetParse target = ParseTarget(value("target"));
        if (!target.ok)
            return QStringLiteral("--target: %1").arg(ShownValue(target.error));
        m.target = target.target;
    }
    m.csvPath = value("csv");
    m.ti3Path = value("ti3");
    m.targetTi3Path = value("target-ti3");
    // Leaving an option out means no file. Giving it with an empty name, as "--csv=", is refused.
    if ((given("csv") && m.csvPath.isEmpty()) || (given("ti3") && m.ti3Path.isEmpty()) ||
        (given("target-ti3") && m.targetTi3Path.isEmpty()))
        return QStringLiteral("--csv, --ti3 and --target-ti3 need a file name");

    m.rangeGiven = given("range");
    if (m.rangeGiven) {
        const QString range = value("range").trimmed().toLower();
        if (range != QLatin1String("standard") && range != QLatin1String("full"))
            return QStringLiteral("--range takes standard or full, not \"%1\"")
                .arg(ShownValue(value("range")));
        m.range = range == QLatin1String("full") ? HdmiRange::Full : HdmiRange::Standard;
    }
    // Everything the loop would refuse is refused here, before a port opens.
    const QString refused = CheckMeasurement(m.series, m.loop, m.range);
    if (!refused.isEmpty())
        return refused;

    // Every patch in series order. Under --resume this list is rebuilt.
    for (int i = 0; i < m.series.patches.size(); ++i)
        m.pending << i;
    if (given("retake") && !given("resume"))
        return QStringLiteral("--retake measures patches of the file of --resume again: give "
                              "--resume FILE");
    if (given("resume")) {
        m.resumePath = value("resume");
        if (given("csv"))
            return QStringLiteral("--resume completes its own file: leave out --csv");
        const MeasureRead read = ReadMeasureCsv(m.resumePath);
        if (!read.ok)
            return QStringLiteral("--resume: %1").arg(read.error);
        m.resumedHeader = read.run.header;
        // The range is compared only when --range was given. Otherwise the file's range is used
        // for both the header comparison and the assignment.
        if (m.rangeGiven && m.range != m.resumedHeader.range)
            return QStringLiteral("--resume %1: the file was measured in the other range (--range)")
                .arg(m.resumePath);
        // The header this request would write, built in the file's range, so only settings that
        // differ from the file's are reported.
        const QString differs = MeasureHeaderDifference(
            read.run.header, MeasureRunHeader(m, m.resumedHeader.range), false);
        if (!differs.isEmpty())
            return QStringLiteral("--resume %1 was measured otherwise: %2")
                .arg(m.resumePath, differs);
        const QString unknown = AssignReadings(m.series, m.resumedHeader.range, read.run.readings,
                                               &m.previous, &m.hasPrevious);
        if (!unknown.isEmpty())
            return QStringLiteral("--resume %1").arg(unknown);
        // Rebuilt from the resumed file: either the --retake patches or the patches the file has
        // no reading of.
        m.pending.clear();
        if (given("retake")) {
            if (!ParsePatchNumbers(value("retake"), m.series.patches.size(), &m.retake))
                return QStringLiteral("--retake takes patch numbers from 1 to %1 separated by "
                                      "commas, not \"%2\"")
                    .arg(m.series.patches.size())
                    .arg(ShownValue(value("retake")));
            // Only the listed patches, sorted and each once. Patches the file lacks are not added
            // to a retake.
            m.pending = m.retake;
        } else {
            for (int i = 0; i < m.series.patches.size(); ++i)
                if (!m.hasPrevious.at(i))
                    m.pending << i;
            if (m.pending.isEmpty())
                return QStringLiteral("--resume %1 has a reading of every patch already: nothing "
                                      "to measure (--retake N measures one again)")
                    .arg(m.resumePath);
        }
        // The run writes back into the resumed file; an explicit --csv was refused above.
        m.csvPath = m.resumePath;
    }

    // Each output is labelled by its option for the messages. `seriesFile` is empty when the
    // series is built in.
    QVector<OutputFile> outputs;
    if (!m.csvPath.isEmpty())
        outputs << OutputFile{m.resumePath.isEmpty() ? QStringLiteral("--csv")
                                                     : QStringLiteral("--resume"),
                              m.csvPath};
    if (!m.ti3Path.isEmpty())
        outputs << OutputFile{QStringLiteral("--ti3"), m.ti3Path};
    if (!m.targetTi3Path.isEmpty())
        outputs << OutputFile{QStringLiteral("--target-ti3"), m.targetTi3Path};
    return CheckOutputFiles(outputs, OutputFile{QStringLiteral("the series"), seriesFile});
}

// The window is written as "field" or a percent, e.g. 10 gives "10%". Correction and observer are
// copied even for the simulated meter, where parsing leaves them at their defaults.
MeasureHeader MeasureRunHeader(const MeasureRequest &m, HdmiRange range) {
    MeasureHeader h;
    h.programVersion = QStringLiteral("hxt2416 %1").arg(QCoreApplication::applicationVersion());
    h.range = range;
    h.window =
        m.loop.field ? QStringLiteral("field") : QStringLiteral("%1%").arg(m.loop.windowPercent);
    h.series = m.series.name;
    if (m.meter == MeasureRequest::MeterKind::Simulated) {
        h.meter = QStringLiteral("simulated");
        const QString text = DisplayModelText(m.display);
        // The simulated meter gets arguments only when its model has text.
        if (!text.isEmpty())
            h.meterArguments = QStringList{QStringLiteral("--display"), text};
    } else {
        h.meter = QStringLiteral("spotread");
        h.meterArguments = SpotreadArguments(m.spotread);
    }
    h.correction = m.spotread.correction;
    h.observer = m.spotread.observer;
    h.target = m.target;
    return h;
}

// A row matches a patch by name and by all three codes in `range`. It goes to the first matching
// patch without a reading yet; once all have one, it goes to the last matching patch. Example:
// "grey 50" at patches 3 and 7 with equal codes: row one goes to 3, row two to 7, and a third (a
// retake) replaces 7.
QString AssignReadings(const Series &series, HdmiRange range, const QVector<Reading> &readings,
                       QVector<Reading> *byPatch, QVector<bool> *has) {
    const int n = series.patches.size();
    // Both vectors are reset to one entry per patch, so earlier contents are dropped.
    byPatch->fill(Reading(), n);
    has->fill(false, n);
    for (const Reading &r : readings) {
        int match = -1, last = -1;
        for (int i = 0; i < n && match < 0; ++i) {
            const Patch &p = series.patches.at(i);
            const Codes c = PatchCodesIn(p, range);
            if (p.name != r.patch || c.red != r.codes.red || c.green != r.codes.green ||
                c.blue != r.codes.blue)
                continue;
            last = i;
            if (!has->at(i))
                match = i;
        }
        // Every patch of that name has its reading: a retake's row, read after the first.
        if (match < 0)
            match = last;
        // No patch of that name and those codes exists at all, not merely none free.
        if (match < 0)
            return QStringLiteral("has a reading of \"%1\" (codes %2 %3 %4), no patch of %5")
                .arg(ShownValue(r.patch))
                .arg(r.codes.red)
                .arg(r.codes.green)
                .arg(r.codes.blue)
                .arg(series.name);
        (*byPatch)[match] = r;
        (*has)[match] = true;
    }
    return {};
}

// "3,5,3" gives {2,4}. An empty piece, as in "3,,5", or an empty text fails because readWhole
// rejects it. `indices` may hold the numbers read before the failing piece.
bool ParsePatchNumbers(const QString &text, int count, QVector<int> *indices) {
    indices->clear();
    const QStringList numbers = text.split(QLatin1Char(','));
    for (const QString &number : numbers) {
        int n = 0;
        if (!readWhole(number, 1, count, &n))
            return false;
        if (!indices->contains(n - 1))
            *indices << n - 1;
    }
    std::sort(indices->begin(), indices->end());
    // False also when nothing was read, though a successful split always yields at least one
    // piece.
    return !indices->isEmpty();
}

// Index 0, the program, is kept as given. "--csv a.csv" drops two words, "--csv=a.csv" one.
// Example: prog measure greys --csv a.csv becomes prog measure greys --resume 'my run.csv'.
QString ResumeCommandLine(const QStringList &arguments, const QString &csv) {
    QStringList words;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        bool dropped = false;
        for (const char *option : {"--csv", "--resume", "--retake"}) {
            const QLatin1String o(option);
            if (i > 0 && a == o) {
                // Skips the option's value as well; the outer ++i then moves past it.
                ++i; // and its value
                dropped = true;
            } else if (i > 0 && a.startsWith(o + QLatin1Char('='))) {
                dropped = true;
            }
            if (dropped)
                break;
        }
        if (!dropped)
            words << shellWord(a);
    }
    // Appended last, so the continued file follows every kept option.
    words << QStringLiteral("--resume") << shellWord(csv);
    return words.join(QLatin1Char(' '));
}

// Whitespace is copied as it is. Each run of other characters longer than `longest` is cut to
// `longest` plus "…". Example: a 100-character word at the default 60 shows 60 characters and "…".
QString ShownValue(const QString &text, int longest) {
    QString out;
    int from = 0;
    while (from < text.size()) {
        int end = from;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const int length = end - from;
        out += length > longest ? text.mid(from, longest) + QChar(0x2026) : text.mid(from, length);
        while (end < text.size() && text.at(end).isSpace())
            out += text.at(end++);
        from = end;
        // Stops once the output passes six times `longest` (360 at the default). The trailing "…"
        // is added only if text remains.
        if (out.size() > 6 * longest) {
            if (from < text.size())
                out += QChar(0x2026);
            break;
        }
    }
    return out;
}
