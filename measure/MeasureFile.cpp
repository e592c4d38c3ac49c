#include "measure/MeasureFile.h"

#include "measure/Plausible.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Quoted when it holds a separator or a quote; a leading formula character is kept from a
// spreadsheet's reach by a leading apostrophe, as patch names come from users' files.
QString cell(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    // A row starting with '#' would read back as a note, and its reading would be lost.
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.startsWith(QLatin1Char('#'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString uncell(QString text) {
    if (text.startsWith(QLatin1Char('\'')) && text.size() > 1 &&
        QStringLiteral("=+-@").contains(text.at(1)))
        text.remove(0, 1);
    return text;
}

// Raw values in the shortest text that reads back to the same double.
QString raw(double v) {
    if (std::isnan(v))
        return {};
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString fixed(double v, int decimals) {
    if (std::isnan(v))
        return {};
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(v, 'f', decimals);
}

QString rangeName(HdmiRange range) {
    return range == HdmiRange::Standard ? QStringLiteral("limited") : QStringLiteral("full");
}

const char kDeltaEText[] = "CIEDE2000 (kL=kC=kH=1); Lab of reading and target against the "
                           "target's white at the measured white's luminance";

const QStringList &columns() {
    static const QStringList c = {
        QStringLiteral("patch"),
        QStringLiteral("red %"),
        QStringLiteral("green %"),
        QStringLiteral("blue %"),
        QStringLiteral("red code"),
        QStringLiteral("green code"),
        QStringLiteral("blue code"),
        QStringLiteral("X"),
        QStringLiteral("Y"),
        QStringLiteral("Z"),
        QStringLiteral("time"),
        QStringLiteral("words"),
        // Computed from the columns before; ignored when the file is read back.
        QStringLiteral("x"),
        QStringLiteral("y"),
        QStringLiteral("u'"),
        QStringLiteral("v'"),
        QStringLiteral("CCT"),
        QStringLiteral("Duv"),
        QStringLiteral("red balance %"),
        QStringLiteral("green balance %"),
        QStringLiteral("blue balance %"),
        QStringLiteral("target Y"),
        QStringLiteral("gamma"),
        QStringLiteral("target gamma"),
        QStringLiteral("delta E 2000"),
    };
    return c;
}

bool commitFile(const QString &path, const QByteArray &data, QString *error) {
    QSaveFile file(path);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    // Unbuffered, so that a failed write reports the system's reason ("No space left on
    // device") where it happens: a buffered one only comes out of commit() as "Unknown error".
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // A write cut short says nothing of why; the next one, writing nothing, does.
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != data.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

// A header line's value on one line whatever it holds: a line break would end the header line
// and its rest would read back as a row.
QString headerValue(QString value) {
    for (QChar &c : value)
        if (c.category() == QChar::Other_Control)
            c = QChar(QChar::ReplacementCharacter);
    return value;
}

// A reading's row; `c` null leaves the results empty (a run still under way).
QString csvRow(const Reading &r, const ReadingResult *c) {
    QStringList words;
    for (qint64 w : r.words)
        words << QString::number(w);
    QStringList row = {
        cell(r.patch),
        raw(r.percent.r),
        raw(r.percent.g),
        raw(r.percent.b),
        QString::number(r.codes.red),
        QString::number(r.codes.green),
        QString::number(r.codes.blue),
        raw(r.xyz.X),
        raw(r.xyz.Y),
        raw(r.xyz.Z),
        r.time.isValid() ? r.time.toUTC().toString(Qt::ISODateWithMs) : QString(),
        words.join(QLatin1Char(' ')),
    };
    if (c) {
        row << fixed(c->xy.x, 5) << fixed(c->xy.y, 5) << fixed(c->uv.u, 5) << fixed(c->uv.v, 5)
            << fixed(c->cct, 0) << fixed(c->duv, 5) << fixed(c->balance.r, 2)
            << fixed(c->balance.g, 2) << fixed(c->balance.b, 2) << fixed(c->targetY, 4)
            << fixed(c->gamma, 3) << fixed(c->targetGamma, 3) << fixed(c->deltaE, 3);
    } else {
        while (row.size() < columns().size())
            row << QString();
    }
    return row.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString systemError(const QString &path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}
} // namespace

QStringList MeasureCsvHeaderLines(const MeasureHeader &h) {
    QStringList lines;
    const auto header = [&lines](const char *key, const QString &value) {
        lines << QStringLiteral("# %1: %2").arg(QLatin1String(key), headerValue(value));
    };
    header("program", h.programVersion);
    header("signal format", h.signalFormat);
    header("bit depth", QString::number(h.bitDepth));
    header("range", rangeName(h.range));
    header("window", h.window);
    header("series", h.series);
    header("meter", h.meter);
    // A spreadsheet splits this line too: each argument after the first is a cell of its own
    // and keeps the formula guard, but the first shares its cell with the "#" that starts the
    // line, which no spreadsheet reads as a formula. The reader takes it either way.
    QStringList args;
    for (const QString &a : h.meterArguments) {
        const QString text = cell(a);
        args << (args.isEmpty() && text.startsWith(QLatin1Char('\'')) &&
                         !a.startsWith(QLatin1Char('\''))
                     ? text.mid(1)
                     : text);
    }
    header("meter arguments", args.join(QLatin1Char(',')));
    header("correction", h.correction);
    header("observer", h.observer);
    header("target", TargetText(h.target));
    header("delta E", QLatin1String(kDeltaEText));
    return lines;
}

QByteArray MeasureCsv(const MeasureRun &run) {
    const Results results = ComputeResults(run.readings, run.header.target);
    QString out = MeasureCsvHeaderLines(run.header).join(QLatin1Char('\n')) + QLatin1Char('\n');
    out += columns().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int i = 0; i < run.readings.size(); ++i)
        out += csvRow(run.readings.at(i), &results.rows.at(i));
    return out.toUtf8();
}

bool WriteMeasureCsv(const QString &path, const MeasureRun &run, QString *error) {
    return commitFile(path, MeasureCsv(run), error);
}

namespace {
// A saved run is read back to be judged and drawn; values no measurement can give would make
// nonsense of both (axes hundreds of digits wide), so they are refused with their line.

// The generator's levels run from 0 to 109.5 % (10-bit code 1023 in the standard range), and the
// lowest standard-range codes lie a few percent below 0; beyond these a file was not written
// from a run.
constexpr double kLowestPercent = -10;
constexpr double kHighestPercent = 110;
constexpr int kHighestCode = 1023;
// A saved run's figures, read without the detour QString::toDouble takes through a byte copy
// and its own parser: most of the time of opening a long run went there. Whatever this does not
// read whole (a long cell, a character beyond Latin-1, hexadecimal, an overflow) is left to
// toDouble, so what is accepted stays what it accepted.
bool readFigure(const QString &text, double *v) {
    char buffer[64];
    const qsizetype n = text.size();
    if (n > 0 && n < qsizetype(sizeof buffer)) {
        bool latin = true;
        for (qsizetype i = 0; i < n && latin; ++i) {
            const char16_t c = text.at(i).unicode();
            latin = c < 0x80;
            buffer[i] = char(c);
        }
        const char *first = buffer;
        if (latin && buffer[0] == '+')
            ++first;
        if (latin) {
            const auto [end, ec] = std::from_chars(first, buffer + n, *v);
            if (ec == std::errc() && end == buffer + n)
                return true;
        }
    }
    bool ok = false;
    *v = text.toDouble(&ok);
    return ok;
}

// The time as this program writes it (UTC, milliseconds: "2026-03-01T10:00:00.000Z"), read
// directly; any other form of an ISO date goes through Qt's parser.
QDateTime readTime(const QString &text) {
    const auto digits = [&text](int at, int count, int *value) {
        int v = 0;
        for (int i = at; i < at + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + int(c - u'0');
        }
        *value = v;
        return true;
    };
    int y, mo, d, h, mi, sec, ms;
    if (text.size() == 24 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' &&
        text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.' && text.at(23) == u'Z' &&
        digits(0, 4, &y) && digits(5, 2, &mo) && digits(8, 2, &d) && digits(11, 2, &h) &&
        digits(14, 2, &mi) && digits(17, 2, &sec) && digits(20, 3, &ms)) {
        const QDate date(y, mo, d);
        const QTime time(h, mi, sec, ms);
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString levelOutOfRange(const char *name, double percent) {
    if (percent >= kLowestPercent && percent <= kHighestPercent)
        return {};
    return QStringLiteral("%1 %2 is outside %3 to %4, beyond the generator's levels")
        .arg(QLatin1String(name), raw(percent), raw(kLowestPercent), raw(kHighestPercent));
}

QString codeOutOfRange(const char *name, int code) {
    if (code >= 0 && code <= kHighestCode)
        return {};
    return QStringLiteral("%1 %2 is outside the 10-bit codes 0 to %3")
        .arg(QLatin1String(name))
        .arg(code)
        .arg(kHighestCode);
}
} // namespace

MeasureRead ParseMeasureCsv(const QByteArray &data, const QString &fileName) {
    MeasureRead out;
    MeasureHeader &h = out.run.header;
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QHash<QString, int> column;
    // The named columns' places, looked up once at the column line rather than per cell: a saved
    // run can hold a hundred thousand rows.
    enum Named { Patch, Red, Green, Blue, X, Y, Z, RedCode, GreenCode, BlueCode, Time, Words };
    static const char *const kNamed[] = {"patch",      "red %",     "green %", "blue %",
                                         "X",          "Y",         "Z",       "red code",
                                         "green code", "blue code", "time",    "words"};
    int place[std::size(kNamed)] = {};
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto fail = [&](const QString &why) {
            out = MeasureRead();
            out.error = QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why);
            return out;
        };
        if (std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            if (!column.isEmpty())
                continue; // a note after the rows
            const int colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = line.mid(1, colon - 1).trimmed();
            const QString value = line.mid(colon + 1).trimmed();
            if (key == QLatin1String("program"))
                h.programVersion = value;
            else if (key == QLatin1String("signal format"))
                h.signalFormat = value;
            else if (key == QLatin1String("bit depth")) {
                bool ok = false;
                h.bitDepth = value.toInt(&ok);
                if (!ok)
                    return fail(QStringLiteral("bit depth \"%1\" is not a number").arg(value));
            } else if (key == QLatin1String("range")) {
                if (value == QLatin1String("limited"))
                    h.range = HdmiRange::Standard;
                else if (value == QLatin1String("full"))
                    h.range = HdmiRange::Full;
                else
                    return fail(QStringLiteral("range \"%1\" is not limited or full").arg(value));
            } else if (key == QLatin1String("window"))
                h.window = value;
            else if (key == QLatin1String("series"))
                h.series = value;
            else if (key == QLatin1String("meter"))
                h.meter = value;
            else if (key == QLatin1String("meter arguments")) {
                QStringList args;
                if (!value.isEmpty() && !SplitCsvLine(value, &args))
                    return fail(QStringLiteral("an unclosed quote in the meter arguments"));
                h.meterArguments.clear();
                for (const QString &a : args)
                    h.meterArguments << uncell(a);
            } else if (key == QLatin1String("correction"))
                h.correction = value;
            else if (key == QLatin1String("observer"))
                h.observer = value;
            else if (key == QLatin1String("target")) {
                const TargetParse t = ParseTarget(value);
                if (!t.ok)
                    return fail(t.error);
                h.target = t.target;
            }
            continue;
        }
        QStringList cells;
        if (!SplitCsvLine(line, &cells))
            return fail(QStringLiteral("an unclosed quote"));
        if (column.isEmpty()) {
            for (int c = 0; c < cells.size(); ++c)
                column.insert(cells.at(c).trimmed(), c);
            for (const char *needed : {"patch", "red %", "green %", "blue %", "X", "Y", "Z"})
                if (!column.contains(QLatin1String(needed)))
                    return fail(QStringLiteral("no column \"%1\": not a measurement file")
                                    .arg(QLatin1String(needed)));
            for (size_t n = 0; n < std::size(kNamed); ++n)
                place[n] = column.value(QLatin1String(kNamed[n]), -1);
            continue;
        }
        const auto cellAt = [&](int named) {
            const int c = place[named];
            return c >= 0 && c < cells.size() ? cells.at(c).trimmed() : QString();
        };
        if (cells.size() < column.size())
            return fail(QStringLiteral("%1 cells, the column line has %2")
                            .arg(cells.size())
                            .arg(column.size()));
        Reading r;
        r.patch = uncell(cellAt(Patch));
        for (const auto &[named, field] : {std::pair<int, double *>{Red, &r.percent.r},
                                           {Green, &r.percent.g},
                                           {Blue, &r.percent.b},
                                           {X, &r.xyz.X},
                                           {Y, &r.xyz.Y},
                                           {Z, &r.xyz.Z}}) {
            const QString given = cellAt(named);
            if (!readFigure(given, field) || !std::isfinite(*field))
                return fail(QStringLiteral("%1 \"%2\" is not a number")
                                .arg(QLatin1String(kNamed[named]), given));
        }
        for (const auto &[name, percent] : {std::pair<const char *, double>{"red %", r.percent.r},
                                            {"green %", r.percent.g},
                                            {"blue %", r.percent.b}})
            if (const QString why = levelOutOfRange(name, percent); !why.isEmpty())
                return fail(why);
        if (const QString why = ImplausibleReading(r.xyz); !why.isEmpty())
            return fail(why);
        if (place[RedCode] >= 0) {
            bool ok[3] = {};
            r.codes = {cellAt(RedCode).toInt(&ok[0]), cellAt(GreenCode).toInt(&ok[1]),
                       cellAt(BlueCode).toInt(&ok[2])};
            if (!ok[0] || !ok[1] || !ok[2])
                return fail(QStringLiteral("a code is not a whole number"));
            for (const auto &[name, code] : {std::pair<const char *, int>{"red code", r.codes.red},
                                             {"green code", r.codes.green},
                                             {"blue code", r.codes.blue}})
                if (const QString why = codeOutOfRange(name, code); !why.isEmpty())
                    return fail(why);
        } else {
            r.codes = {PercentToCode(r.percent.r, h.range), PercentToCode(r.percent.g, h.range),
                       PercentToCode(r.percent.b, h.range)};
        }
        const QString time = cellAt(Time);
        if (!time.isEmpty()) {
            r.time = readTime(time);
            if (!r.time.isValid())
                return fail(QStringLiteral("time \"%1\" is not a date and time").arg(time));
        }
        for (const QString &w : cellAt(Words).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool ok = false;
            r.words << w.toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("word number \"%1\" is not a whole number").arg(w));
        }
        out.run.readings << r;
    }
    if (column.isEmpty()) {
        out.error = QStringLiteral("%1: no column line: not a measurement file").arg(fileName);
        return out;
    }
    out.ok = true;
    return out;
}

MeasureRead ReadMeasureCsv(const QString &path) {
    // A few hundred bytes a reading: 64 MiB is far beyond any real run.
    QByteArray data;
    MeasureRead out;
    if (!ReadRegularFile(path, 64 * 1024 * 1024, &data, &out.error))
        return out;
    return ParseMeasureCsv(data, path);
}

QByteArray MeasureTi3(const MeasureRun &run, Ti3Values values) {
    const Results results = ComputeResults(run.readings, run.header.target);
    const double white = results.summary.white;
    const double scale = white > 0 ? 100.0 / white : 1.0;
    const Xyz absoluteWhite = ToXyz(run.header.target.primaries.white, white);
    const auto n = [](double v) { return QString::number(v, 'f', 6); };
    // CGATS strings end at a quote.
    const auto text = [](QString s) { return s.replace(QLatin1Char('"'), QLatin1Char('\'')); };

    QString out;
    out += QStringLiteral("CTI3\n\n");
    out += QStringLiteral("DESCRIPTOR \"Argyll Calibration Target chart information 3\"\n");
    out += QStringLiteral("ORIGINATOR \"%1\"\n")
               .arg(run.header.programVersion.isEmpty() ? QStringLiteral("hxt2416")
                                                        : text(run.header.programVersion));
    out += QStringLiteral("CREATED \"%1\"\n")
               .arg(QLocale::c().toString(QDateTime::currentDateTime(),
                                          QStringLiteral("ddd MMM d HH:mm:ss yyyy")));
    out += QStringLiteral("KEYWORD \"DEVICE_CLASS\"\nDEVICE_CLASS \"DISPLAY\"\n");
    out += QStringLiteral("KEYWORD \"COLOR_REP\"\nCOLOR_REP \"RGB_XYZ\"\n");
    if (values == Ti3Values::Measured && !run.header.meter.isEmpty())
        out += QStringLiteral("KEYWORD \"TARGET_INSTRUMENT\"\nTARGET_INSTRUMENT \"%1\"\n")
                   .arg(text(run.header.meter));
    if (white > 0) {
        // The measured white as read, where the series has one; the target's otherwise.
        Xyz lum = absoluteWhite;
        if (values == Ti3Values::Measured)
            for (const Reading &r : run.readings)
                if (r.xyz.Y == white)
                    lum = r.xyz;
        out += QStringLiteral("KEYWORD \"LUMINANCE_XYZ_CDM2\"\nLUMINANCE_XYZ_CDM2 \"%1 %2 %3\"\n")
                   .arg(n(lum.X), n(lum.Y), n(lum.Z));
        out += QStringLiteral("KEYWORD \"NORMALIZED_TO_Y_100\"\nNORMALIZED_TO_Y_100 \"YES\"\n");
    }
    // The white a series without one read first, as the CSV names it: the sample the white's
    // figures come from.
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &r = run.readings.at(i);
        if (IsReferenceWhite(Patch{r.patch, r.percent, false, {}})) {
            out += QStringLiteral("KEYWORD \"REFERENCE_WHITE_SAMPLE_ID\"\n"
                                  "REFERENCE_WHITE_SAMPLE_ID \"%1\"\n")
                       .arg(i + 1);
            break;
        }
    }
    out += QStringLiteral("\nNUMBER_OF_FIELDS 7\nBEGIN_DATA_FORMAT\n"
                          "SAMPLE_ID RGB_R RGB_G RGB_B XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n\n");
    out += QStringLiteral("NUMBER_OF_SETS %1\nBEGIN_DATA\n").arg(run.readings.size());
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &r = run.readings.at(i);
        const Xyz xyz = values == Ti3Values::Target ? results.rows.at(i).targetXyz : r.xyz;
        out += QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                   .arg(i + 1)
                   .arg(n(r.percent.r), n(r.percent.g), n(r.percent.b), n(xyz.X * scale),
                        n(xyz.Y * scale), n(xyz.Z * scale));
    }
    out += QStringLiteral("END_DATA\n");
    return out.toUtf8();
}

bool WriteMeasureTi3(const QString &path, const MeasureRun &run, Ti3Values values, QString *error) {
    return commitFile(path, MeasureTi3(run, values), error);
}

QString MeasureHeaderDifference(const MeasureHeader &file, const MeasureHeader &run,
                                bool compareRange) {
    const QStringList a = MeasureCsvHeaderLines(file);
    const QStringList b = MeasureCsvHeaderLines(run);
    // A header line can be as long as a path or a display's description: enough to tell which.
    const auto shown = [](const QString &line) {
        return line.size() > 120 ? line.left(120) + QChar(0x2026) : line;
    };
    for (int i = 0; i < qMin(a.size(), b.size()); ++i) {
        const QString &line = b.at(i);
        if (line.startsWith(QLatin1String("# program:")) ||
            line.startsWith(QLatin1String("# target:")) ||
            (!compareRange && line.startsWith(QLatin1String("# range:"))))
            continue;
        if (a.at(i) != line)
            return QStringLiteral("the file's \"%1\", this run's \"%2\"")
                .arg(shown(a.at(i)), shown(line));
    }
    return {};
}

// ---- Written as measured ------------------------------------------------------------------

MeasureCsvAppender::~MeasureCsvAppender() {
    close();
}

bool MeasureCsvAppender::start(const QString &path, const MeasureRun &run, QString *error) {
    close();
    QString text = MeasureCsvHeaderLines(run.header).join(QLatin1Char('\n')) + QLatin1Char('\n');
    text += columns().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const Reading &r : run.readings)
        text += csvRow(r, nullptr);
    if (!commitFile(path, text.toUtf8(), error))
        return false;
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        if (error)
            *error = systemError(path, errno);
        return false;
    }
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : 0;
    path_ = path;
    return true;
}

bool MeasureCsvAppender::append(const Reading &reading, QString *error) {
    if (fd_ < 0) {
        if (error)
            *error = QStringLiteral("%1: not open").arg(path_);
        return false;
    }
    const QByteArray row = csvRow(reading, nullptr).toUtf8();
    qint64 done = 0;
    while (done < row.size()) {
        const ssize_t n = ::write(fd_, row.constData() + done, size_t(row.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : ENOSPC;
            // Half a row would not read back, and the readings before it with it.
            if (done > 0 && ::ftruncate(fd_, off_t(size_)) != 0) {
                // Nothing more to do: the reason below is the one that matters.
            }
            if (error)
                *error = systemError(path_, why);
            return false;
        }
        done += n;
    }
    size_ += done;
    return true;
}

void MeasureCsvAppender::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// ---- Output paths -------------------------------------------------------------------------

namespace {
struct FileIdentity {
    OutputFile file;
    QString canonical;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identify(const OutputFile &file) {
    FileIdentity id;
    id.file = file;
    QFileInfo info(file.path);
    struct stat st {};
    if (::stat(QFile::encodeName(file.path).constData(), &st) == 0) {
        id.exists = true;
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.canonical = info.canonicalFilePath();
        return id;
    }
    // A link to a file not there yet names the file it will write.
    if (info.isSymLink())
        info = QFileInfo(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    id.canonical =
        (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    return id;
}

QString named(const OutputFile &f) {
    return f.option.isEmpty() ? f.path : QStringLiteral("%1 %2").arg(f.option, f.path);
}
} // namespace

QString CheckOutputFiles(const QVector<OutputFile> &outputs, const OutputFile &input) {
    QVector<FileIdentity> seen;
    if (!input.path.isEmpty())
        seen << identify(input);
    for (const OutputFile &out : outputs) {
        const QFileInfo info(out.path);
        const QString folder = info.absolutePath();
        const QFileInfo folderInfo(folder);
        if (!folderInfo.exists())
            return QStringLiteral("%1: there is no folder %2").arg(named(out), folder);
        if (!folderInfo.isDir())
            return QStringLiteral("%1: %2 is not a folder").arg(named(out), folder);
        if (info.exists() && !info.isFile())
            return QStringLiteral("%1: not a regular file").arg(named(out));
        // A file made and removed again: the test that holds for any user, root included, and
        // on a file system mounted read-only.
        QTemporaryFile probe(folder + QStringLiteral("/.hxt2416-XXXXXX"));
        if (!probe.open())
            return QStringLiteral("%1: the folder %2 takes no new file: %3")
                .arg(named(out), folder, probe.errorString());
        probe.remove();
        if (info.exists()) {
            QFile existing(out.path);
            if (!existing.open(QIODevice::WriteOnly | QIODevice::Append))
                return QStringLiteral("%1: %2").arg(named(out), existing.errorString());
        }
        const FileIdentity id = identify(out);
        for (const FileIdentity &other : seen) {
            const bool same =
                id.canonical == other.canonical ||
                (id.exists && other.exists && id.device == other.device && id.inode == other.inode);
            if (same)
                return QStringLiteral("%1 and %2 are the same file: one would replace the other")
                    .arg(named(other.file), named(out));
        }
        seen << id;
    }
    return {};
}

QVector<Patch> PatchesOfReadings(const QVector<Reading> &readings) {
    QVector<Patch> patches;
    for (const Reading &r : readings) {
        Patch p;
        p.name = r.patch;
        p.percent = r.percent;
        // The codes that went out are what the readings stand for, whatever the range.
        p.codesGiven = true;
        p.codes = r.codes;
        patches << p;
    }
    return patches;
}
