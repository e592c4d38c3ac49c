#include "measure/MeasureFile.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <cmath>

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
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
} // namespace

QByteArray MeasureCsv(const MeasureRun &run) {
    const MeasureHeader &h = run.header;
    const Results results = ComputeResults(run.readings, h.target);
    QString out;
    const auto header = [&out](const char *key, const QString &value) {
        out += QStringLiteral("# %1: %2\n").arg(QLatin1String(key), value);
    };
    header("program", h.programVersion);
    header("signal format", h.signalFormat);
    header("bit depth", QString::number(h.bitDepth));
    header("range", rangeName(h.range));
    header("window", h.window);
    header("series", h.series);
    header("meter", h.meter);
    QStringList args;
    for (const QString &a : h.meterArguments)
        args << cell(a);
    header("meter arguments", args.join(QLatin1Char(',')));
    header("correction", h.correction);
    header("observer", h.observer);
    header("target", TargetText(h.target));
    header("delta E", QLatin1String(kDeltaEText));
    out += columns().join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &r = run.readings.at(i);
        const ReadingResult &c = results.rows.at(i);
        QStringList words;
        for (qint64 w : r.words)
            words << QString::number(w);
        const QStringList row = {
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
            fixed(c.xy.x, 5),
            fixed(c.xy.y, 5),
            fixed(c.uv.u, 5),
            fixed(c.uv.v, 5),
            fixed(c.cct, 0),
            fixed(c.duv, 5),
            fixed(c.balance.r, 2),
            fixed(c.balance.g, 2),
            fixed(c.balance.b, 2),
            fixed(c.targetY, 4),
            fixed(c.gamma, 3),
            fixed(c.targetGamma, 3),
            fixed(c.deltaE, 3),
        };
        out += row.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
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
// Brighter than any display a meter is put on.
constexpr double kMaxLuminance = 10000;
// Meters read a little below zero on black; more than this is no reading of light.
constexpr double kNegativeNoise = 0.05;

// Why a reading cannot have come from a meter; empty when it can. Infinities and NaN never get
// here: they are not numbers to the reader.
QString implausibleReading(const Xyz &xyz) {
    if (xyz.Y > kMaxLuminance)
        return QStringLiteral("luminance %1 cd/m² is beyond any display (at most %2)")
            .arg(raw(xyz.Y), raw(kMaxLuminance));
    if (xyz.Y < -kNegativeNoise)
        return QStringLiteral("luminance %1 cd/m² is below black by more than a meter's noise "
                              "(at least %2)")
            .arg(raw(xyz.Y), raw(-kNegativeNoise));
    return {};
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
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const auto fail = [&](const QString &why) {
            out = MeasureRead();
            out.error = QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why);
            return out;
        };
        if (line.trimmed().isEmpty())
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
            continue;
        }
        const auto at = [&](const char *name) {
            const int c = column.value(QLatin1String(name), -1);
            return c >= 0 && c < cells.size() ? cells.at(c).trimmed() : QString();
        };
        if (cells.size() < column.size())
            return fail(QStringLiteral("%1 cells, the column line has %2")
                            .arg(cells.size())
                            .arg(column.size()));
        Reading r;
        r.patch = uncell(at("patch"));
        const auto number = [&](const char *name, double *v) {
            bool ok = false;
            *v = at(name).toDouble(&ok);
            return ok && std::isfinite(*v);
        };
        for (const auto &[name, field] : {std::pair<const char *, double *>{"red %", &r.percent.r},
                                          {"green %", &r.percent.g},
                                          {"blue %", &r.percent.b},
                                          {"X", &r.xyz.X},
                                          {"Y", &r.xyz.Y},
                                          {"Z", &r.xyz.Z}})
            if (!number(name, field))
                return fail(
                    QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(name), at(name)));
        for (const auto &[name, percent] : {std::pair<const char *, double>{"red %", r.percent.r},
                                            {"green %", r.percent.g},
                                            {"blue %", r.percent.b}})
            if (const QString why = levelOutOfRange(name, percent); !why.isEmpty())
                return fail(why);
        if (const QString why = implausibleReading(r.xyz); !why.isEmpty())
            return fail(why);
        if (column.contains(QStringLiteral("red code"))) {
            bool ok[3] = {};
            r.codes = {at("red code").toInt(&ok[0]), at("green code").toInt(&ok[1]),
                       at("blue code").toInt(&ok[2])};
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
        const QString time = at("time");
        if (!time.isEmpty()) {
            r.time = QDateTime::fromString(time, Qt::ISODateWithMs);
            if (!r.time.isValid())
                return fail(QStringLiteral("time \"%1\" is not a date and time").arg(time));
        }
        for (const QString &w : at("words").split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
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
