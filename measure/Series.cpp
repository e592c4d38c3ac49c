/*
 * Builds the patch lists that a measurement run shows and converts their levels to the 10-bit
 * codes sent out. Built-in series come from builtInSeries by name. User series come from CSV files
 * through ReadRegularFile, textFault and ParseSeriesCsv. Both paths end in WithReferenceWhite,
 * which prepends a 100 % grey when a series lacks one, so results have a white to judge against. A
 * patch holds either percentages or explicit codes; PatchCodesIn and PatchPercent resolve either
 * into codes in the run's HDMI range and the percentages those codes stand for.
 */
#include "measure/Series.h"

#include "protocol/WordCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <utility>

// Standard range maps 0–100 % onto codes 64–940 and full range onto 0–1023; e.g. 50 % is 64 + 438
// = 502 in standard range and 511.5 before WholeLevel in full range. A non-finite percent becomes
// 1023 when positive and 0 for -∞ or NaN, before LimitLevel applies the range.
int PercentToCode(double percent, HdmiRange range) {
    const double code =
        range == HdmiRange::Standard ? 64.0 + percent * 876 / 100 : percent * 1023 / 100;
    if (!std::isfinite(code))
        return LimitLevel(code > 0 ? 1023 : 0, ValueScale::TenBit, range);
    return LimitLevel(WholeLevel(code), ValueScale::TenBit, range);
}

// The inverse of PercentToCode, with no limiting. In standard range code 502 gives 50 %, codes
// below 64 go negative and codes above 940 pass 100 %.
double CodeToPercent(int code, HdmiRange range) {
    return range == HdmiRange::Standard ? (code - 64) * 100.0 / 876 : code * 100.0 / 1023;
}

// Explicit codes are kept but passed through LimitLevel for the run's range; otherwise each
// channel's percent is converted on its own.
Codes PatchCodesIn(const Patch &patch, HdmiRange range) {
    if (patch.codesGiven)
        return {LimitLevel(patch.codes.red, ValueScale::TenBit, range),
                LimitLevel(patch.codes.green, ValueScale::TenBit, range),
                LimitLevel(patch.codes.blue, ValueScale::TenBit, range)};
    return {PercentToCode(patch.percent.r, range), PercentToCode(patch.percent.g, range),
            PercentToCode(patch.percent.b, range)};
}

// The percent of the code actually sent, not the one asked for, so results are judged against the
// level the display received.
Rgb PatchPercent(const Patch &patch, HdmiRange range) {
    const Codes c = PatchCodesIn(patch, range);
    return {CodeToPercent(c.red, range), CodeToPercent(c.green, range),
            CodeToPercent(c.blue, range)};
}

// Exact equality of codes or of percentages, whichever the patch was given in.
bool IsGray(const Patch &patch) {
    if (patch.codesGiven)
        return patch.codes.red == patch.codes.green && patch.codes.green == patch.codes.blue;
    return patch.percent.r == patch.percent.g && patch.percent.g == patch.percent.b;
}

// First exact, case-sensitive match by name; -1 when there is none.
int FindPatch(const Series &series, const QString &name) {
    for (int i = 0; i < series.patches.size(); ++i)
        if (series.patches.at(i).name == name)
            return i;
    return -1;
}

namespace {
// Six significant digits: 50 gives "50 %", and 100.0/3 gives "33.3333 %".
QString percentText(double percent) {
    return QString::number(percent, 'g', 6) + QStringLiteral(" %");
}

Patch patch(const QString &name, double r, double g, double b) {
    Patch p;
    p.name = name;
    p.percent = {r, g, b};
    return p;
}

Patch gray(double percent) {
    return patch(QStringLiteral("gray ") + percentText(percent), percent, percent, percent);
}

// One grey per whole percent from `from` to `to` inclusive, so near-black, 0 to 10, has 11
// patches.
Series grayRange(const QString &name, int from, int to) {
    Series s{name, {}};
    for (int p = from; p <= to; ++p)
        s.patches << gray(p);
    return s;
}

struct Colour {
    const char *name;
    double r, g, b;
};
const Colour kColours[] = {{"red", 1, 0, 0},  {"green", 0, 1, 0},   {"blue", 0, 0, 1},
                           {"cyan", 0, 1, 1}, {"magenta", 1, 0, 1}, {"yellow", 1, 1, 0}};

// Eight patches: white at `level`, black, then the six colours with their on channels at `level`
// percent.
Series primaries(const QString &name, double level) {
    Series s{name, {}};
    // White and black too: the colours' targets are built on the display's own white and black.
    s.patches << patch(QStringLiteral("white ") + percentText(level), level, level, level);
    s.patches << patch(QStringLiteral("black"), 0, 0, 0);
    for (const Colour &c : kColours)
        s.patches << patch(QLatin1String(c.name) + QLatin1Char(' ') + percentText(level),
                           c.r * level, c.g * level, c.b * level);
    return s;
}

// Saturation in the signal: the colour's own channels at 100 %, the others falling from 100 %
// (white, 0 % saturation) to 0 % (the full primary or secondary), in steps of 20 %.
Series saturation() {
    Series s{QStringLiteral("saturation"), {}};
    // Six colours times six steps (0, 20, …, 100 %) make 36 patches; e.g. red at 40 % saturation
    // is 100 %, 60 %, 60 %. At 0 % each colour is a 100 % grey, so this series already holds a
    // full white.
    for (const Colour &c : kColours)
        for (int sat = 0; sat <= 100; sat += 20) {
            const double other = 100.0 - sat;
            const auto level = [other](double on) { return on > 0 ? 100.0 : other; };
            s.patches << patch(
                QStringLiteral("%1 %2 % saturation").arg(QLatin1String(c.name)).arg(sat),
                level(c.r), level(c.g), level(c.b));
        }
    return s;
}

// The 24 patches as sRGB/Rec.709 8-bit full-range values, from Danny Pascale, "RGB coordinates of
// the Macbeth ColorChecker", The BabelColor Company, 2006 (the average of measured charts, D65).
// Shown as video levels: value / 255 of the video range.
struct Checker {
    const char *name;
    int r, g, b;
};
const Checker kChecker[24] = {
    {"dark skin", 115, 82, 68},   {"light skin", 194, 150, 130},  {"blue sky", 98, 122, 157},
    {"foliage", 87, 108, 67},     {"blue flower", 133, 128, 177}, {"bluish green", 103, 189, 170},
    {"orange", 214, 126, 44},     {"purplish blue", 80, 91, 166}, {"moderate red", 193, 90, 99},
    {"purple", 94, 60, 108},      {"yellow green", 157, 188, 64}, {"orange yellow", 224, 163, 46},
    {"blue", 56, 61, 150},        {"green", 70, 148, 73},         {"red", 175, 54, 60},
    {"yellow", 231, 199, 31},     {"magenta", 187, 86, 149},      {"cyan", 8, 133, 161},
    {"white 9.5", 243, 243, 242}, {"neutral 8", 200, 200, 200},   {"neutral 6.5", 160, 160, 160},
    {"neutral 5", 122, 122, 121}, {"neutral 3.5", 85, 85, 85},    {"black 2", 52, 52, 52},
};

Series colorChecker() {
    Series s{QStringLiteral("colorchecker"), {}};
    // Each 8-bit value becomes value × 100 / 255 percent, so 255 would be 100 % and 0 would be 0
    // %.
    for (const Checker &c : kChecker)
        s.patches << patch(QLatin1String(c.name), c.r * 100.0 / 255.0, c.g * 100.0 / 255.0,
                           c.b * 100.0 / 255.0);
    return s;
}

// Largest N accepted in grayscale-N.
const int kMaxGraySteps = 256;
} // namespace

// Full white is a grey at code 940 (the top of standard range), at code 1023 (the top of full
// range) or at exactly 100 %; a near-white such as 99.9 % does not count.
bool HasFullWhite(const Series &series) {
    for (const Patch &p : series.patches) {
        if (!IsGray(p))
            continue;
        if (p.codesGiven ? p.codes.red == 940 || p.codes.red == 1023 : p.percent.r == 100)
            return true;
    }
    return false;
}

QString ReferenceWhiteName() {
    return QStringLiteral("reference white");
}

// Matches any name that begins with the reference name, including the numbered ones
// WithReferenceWhite makes, and only when the patch is a 100 % grey.
bool IsReferenceWhite(const Patch &patch) {
    return patch.name.startsWith(ReferenceWhiteName()) && IsGray(patch) && patch.percent.r == 100;
}

// Taken by value and returned; a series that already has a full white comes back unchanged. The
// white is prepended, so it is measured first.
Series WithReferenceWhite(Series series) {
    if (HasFullWhite(series))
        return series;
    // A free list may use the name already for a patch of its own.
    QString name = ReferenceWhiteName();
    // Tries "reference white", then "reference white 2", "reference white 3" and so on until no
    // patch has that name.
    for (int n = 2; FindPatch(series, name) >= 0; ++n)
        name = ReferenceWhiteName() + QLatin1Char(' ') + QString::number(n);
    series.patches.prepend(patch(name, 100, 100, 100));
    return series;
}

// grayscale-N accepts any N from 2 to kMaxGraySteps, but only the 21-step form is listed.
QStringList SeriesNames() {
    return {QStringLiteral("grayscale"),  QStringLiteral("grayscale-21"),
            QStringLiteral("near-black"), QStringLiteral("near-white"),
            QStringLiteral("primaries"),  QStringLiteral("primaries-75"),
            QStringLiteral("saturation"), QStringLiteral("colorchecker")};
}

// Steps are spread evenly from 0 to 100 %, so 5 steps give 0, 25, 50, 75 and 100 %. A single step
// is 100 %, and zero or fewer steps give an empty series. Only 11 steps keep the plain name
// "grayscale".
Series GrayscaleSeries(int steps) {
    Series s{steps == 11 ? QStringLiteral("grayscale") : QStringLiteral("grayscale-%1").arg(steps),
             {}};
    for (int i = 0; i < steps; ++i)
        s.patches << gray(steps > 1 ? 100.0 * i / (steps - 1) : 100.0);
    return s;
}

namespace {
SeriesLookup builtInSeries(const QString &name) {
    SeriesLookup out;
    // Matching ignores surrounding spaces and letter case. Built-in series are named by this
    // normalised form, while the error quotes the name as given.
    const QString n = name.trimmed().toLower();
    out.ok = true;
    if (n == QLatin1String("grayscale")) {
        out.series = GrayscaleSeries(11);
        return out;
    }
    if (n.startsWith(QLatin1String("grayscale-"))) {
        bool ok = false;
        // Ten characters is the length of "grayscale-". A malformed or out-of-range N falls
        // through to the unknown-series error.
        const int steps = n.mid(10).toInt(&ok);
        if (ok && steps >= 2 && steps <= kMaxGraySteps) {
            out.series = GrayscaleSeries(steps);
            return out;
        }
    }
    if (n == QLatin1String("near-black")) {
        out.series = grayRange(n, 0, 10);
        return out;
    }
    if (n == QLatin1String("near-white")) {
        out.series = grayRange(n, 90, 100);
        return out;
    }
    if (n == QLatin1String("primaries")) {
        out.series = primaries(n, 100);
        return out;
    }
    if (n == QLatin1String("primaries-75")) {
        out.series = primaries(n, 75);
        return out;
    }
    if (n == QLatin1String("saturation")) {
        out.series = saturation();
        return out;
    }
    if (n == QLatin1String("colorchecker")) {
        out.series = colorChecker();
        return out;
    }
    out.ok = false;
    out.error = QStringLiteral("no series \"%1\"; known: %2, grayscale-N (N from 2 to %3 steps)")
                    .arg(name, SeriesNames().join(QStringLiteral(", ")))
                    .arg(kMaxGraySteps);
    return out;
}
} // namespace

// Only a series that was found gets a reference white.
SeriesLookup FindSeries(const QString &name) {
    SeriesLookup out = builtInSeries(name);
    if (out.ok)
        out.series = WithReferenceWhite(out.series);
    return out;
}

// Double quotes group a cell so commas inside it stay, and "" inside quotes is one quote. A quote
// may open mid-cell, so a"b,c"d is the single cell ab,cd. An empty line gives one empty cell and a
// trailing comma an empty last cell. Returns false when a quote is still open at the line's end.
bool SplitCsvLine(const QString &line, QStringList *cells) {
    cells->clear();
    QString current;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            *cells << current;
            current.clear();
        } else {
            current += c;
        }
    }
    *cells << current;
    return !quoted;
}

namespace {
enum class LevelKind { None, Percent, Code };

// One level cell: "50%" / "50 %" or a 10-bit code. False with the reason otherwise.
bool parseLevel(const QString &cell, LevelKind *kind, double *value, QString *why) {
    // A trailing % means a percentage, which may be fractional. Without it the cell must be an
    // integer 10-bit code, so "50.5" is rejected.
    QString t = cell.trimmed();
    const bool percent = t.endsWith(QLatin1Char('%'));
    if (percent)
        t = t.left(t.size() - 1).trimmed();
    bool ok = false;
    if (percent) {
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            *why = QStringLiteral("\"%1\" is not a level").arg(cell.trimmed());
            return false;
        }
        if (v < 0 || v > 100) {
            *why = QStringLiteral("%1 is outside 0 % to 100 %").arg(cell.trimmed());
            return false;
        }
        *kind = LevelKind::Percent;
        *value = v;
        return true;
    }
    const int code = t.toInt(&ok);
    if (!ok) {
        *why = QStringLiteral("\"%1\" is not a level (a percentage like 50% or a 10-bit code)")
                   .arg(cell.trimmed());
        return false;
    }
    if (code < 0 || code > 1023) {
        *why = QStringLiteral("%1 is outside the 10-bit codes 0 to 1023").arg(code);
        return false;
    }
    *kind = LevelKind::Code;
    *value = code;
    return true;
}

// Decides whether the first cell is a level or a name: "50", "50%" and "50 %" are levels, while
// "skin" is a name.
bool looksLikeLevel(const QString &cell) {
    QString t = cell.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    bool ok = false;
    t.trimmed().toDouble(&ok);
    return ok;
}

// A cell a header never has: one that starts as a number does, so "1OO%" is a level mistyped,
// not a column's title.
bool startsLikeLevel(const QString &cell) {
    const QString t = cell.trimmed();
    if (t.isEmpty())
        return false;
    const QChar c = t.front();
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c == QLatin1Char('%');
}

// C0 controls, DEL and the C1 range U+0080 to U+009F.
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// Why the bytes are not a text this reader can take, empty when they are: UTF-16 (with its byte
// order mark, or betrayed by the NUL bytes of its ASCII), anything else with NUL bytes, or UTF-8
// gone wrong. `line` gets the line of a UTF-8 fault, 0 for a fault of the whole file; `text` the
// text when there is none.
QString textFault(const QByteArray &data, int *line, QString *text) {
    *line = 0;
    // A byte order mark of either byte order settles UTF-16 at once.
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF"))
        return QStringLiteral("is UTF-16 text: save it as UTF-8");
    const int nul = data.indexOf('\0');
    if (nul >= 0) {
        // ASCII in UTF-16 puts a NUL in every other byte, always on the same side.
        const qsizetype head = std::min<qsizetype>(data.size() & ~qsizetype(1), 4096);
        qsizetype even = 0, odd = 0;
        for (qsizetype i = 0; i < head; i += 2) {
            even += data.at(i) == '\0' && data.at(i + 1) != '\0';
            odd += data.at(i) != '\0' && data.at(i + 1) == '\0';
        }
        if (head >= 4 && std::max(even, odd) * 2 >= head / 2)
            return QStringLiteral("is UTF-16 text: save it as UTF-8");
        return QStringLiteral("is not a text file");
    }
    // Decodes the whole file in one stateless pass; on success the caller gets the text and no
    // fault is reported.
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = whole(data);
    if (!whole.hasError())
        return {};
    // Mostly control bytes: a binary file without NULs, not a text with a stray byte.
    const qsizetype head = std::min<qsizetype>(data.size(), 4096);
    // More than 10 % control bytes other than tab, LF and CR in the first 4096 bytes counts as a
    // binary file.
    qsizetype control = 0;
    for (qsizetype i = 0; i < head; ++i) {
        const uchar b = uchar(data.at(i));
        control += b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    }
    if (control * 10 > head)
        return QStringLiteral("is not a text file");
    // Each line is decoded on its own to find the first one holding invalid UTF-8. The numbers are
    // 1-based, like those ParseSeriesCsv reports.
    const QList<QByteArray> lines = data.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = one(lines.at(i));
        if (one.hasError()) {
            *line = i + 1;
            break;
        }
    }
    // The two wordings fit the two message shapes, "file:line: not UTF-8 text…" and "file is not
    // UTF-8 text…".
    return *line > 0 ? QStringLiteral("not UTF-8 text: save the file as UTF-8")
                     : QStringLiteral("is not UTF-8 text: save it as UTF-8");
}
} // namespace

SeriesLookup ParseSeriesCsv(const QByteArray &data, const QString &fileName) {
    SeriesLookup out;
    // The series is named after the file without its last suffix, so "levels.v2.csv" gives
    // "levels.v2".
    out.series.name = QFileInfo(fileName).completeBaseName();
    int faultLine = 0;
    QString text;
    const QString fault = textFault(data, &faultLine, &text);
    if (!fault.isEmpty()) {
        out.error = faultLine > 0
                        ? QStringLiteral("%1:%2: %3").arg(fileName).arg(faultLine).arg(fault)
                        : QStringLiteral("%1 %2").arg(fileName, fault);
        out.error = ShownText(out.error);
        return out;
    }
    // A UTF-8 byte order mark decodes to U+FEFF, which would otherwise stick to the first cell.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Splitting on LF and dropping a trailing CR accepts both LF and CRLF files; messages number
    // lines as i + 1.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Names seen so far: a second patch of one name is found at once, whatever the list's length.
    QHash<QString, int> names;
    names.reserve(lines.size());
    out.series.patches.reserve(lines.size());
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank lines and lines starting with # are skipped before `first` is touched, so a header
        // may follow them.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // Any row error discards the patches read so far, so a partly parsed file never becomes a
        // series.
        const auto fail = [&](const QString &why) {
            out.ok = false;
            out.series.patches.clear();
            // The file's own text goes into the message: shown, never sent raw to a terminal.
            out.error = ShownText(QStringLiteral("%1:%2: %3").arg(fileName).arg(i + 1).arg(why));
            return out;
        };
        QStringList cells;
        if (!SplitCsvLine(line, &cells))
            return fail(QStringLiteral("a quote left open"));
        const bool wasFirst = first;
        first = false;
        // Only the first data line can be a header, and only when it has more than one cell and
        // none of them starts like a number; "gray,50%" is data.
        if (wasFirst && cells.size() > 1 &&
            std::none_of(cells.cbegin(), cells.cend(), startsLikeLevel))
            continue; // a header: "name,red,green,blue"
        QString name;
        // A leading cell that does not parse as a level is taken as the name. A row holding only a
        // name is then left with 0 levels and fails below.
        if (!cells.isEmpty() && !looksLikeLevel(cells.first()))
            name = cells.takeFirst().trimmed();
        // A name is printed per reading and saved in the run's files: an escape sequence would
        // drive the terminal, a line end would break the row.
        const auto control = std::find_if(name.cbegin(), name.cend(), isControl);
        if (control != name.cend())
            return fail(QStringLiteral("the name \"%1\" holds a control character (U+%2)")
                            .arg(name, QString::number(control->unicode(), 16)
                                           .toUpper()
                                           .rightJustified(4, QLatin1Char('0'))));
        if (cells.size() != 1 && cells.size() != 3)
            return fail(QStringLiteral("%1 levels; a row has one (a grey) or three (R, G, B)")
                            .arg(cells.size()));
        double v[3];
        LevelKind kinds[3];
        for (int c = 0; c < cells.size(); ++c) {
            QString why;
            if (!parseLevel(cells.at(c), &kinds[c], &v[c], &why))
                return fail(why);
        }
        // One level means a grey: the value and its kind are copied to all three channels.
        if (cells.size() == 1) {
            v[1] = v[2] = v[0];
            kinds[1] = kinds[2] = kinds[0];
        }
        // A row must be all percentages or all codes, so "50%,512,512" fails.
        if (kinds[0] != kinds[1] || kinds[1] != kinds[2])
            return fail(QStringLiteral("percentages and 10-bit codes mixed in one row"));
        Patch p;
        // Code rows keep their codes, and their percentages are computed at standard range: 502
        // gives 50 %, 940 gives 100 %, and code 0 gives about -7.3 %.
        if (kinds[0] == LevelKind::Code) {
            p.codesGiven = true;
            p.codes = {int(v[0]), int(v[1]), int(v[2])};
            // For sorting and display; results use the codes in the run's range.
            p.percent = {CodeToPercent(p.codes.red, HdmiRange::Standard),
                         CodeToPercent(p.codes.green, HdmiRange::Standard),
                         CodeToPercent(p.codes.blue, HdmiRange::Standard)};
            // An unnamed row is named after its levels: "code 940", "codes 940 64 64", "gray 50 %"
            // or "100 % 0 % 0 %".
            if (name.isEmpty())
                name = cells.size() == 1 ? QStringLiteral("code %1").arg(p.codes.red)
                                         : QStringLiteral("codes %1 %2 %3")
                                               .arg(p.codes.red)
                                               .arg(p.codes.green)
                                               .arg(p.codes.blue);
        } else {
            p.percent = {v[0], v[1], v[2]};
            if (name.isEmpty())
                name = cells.size() == 1
                           ? QStringLiteral("gray ") + percentText(v[0])
                           : QStringLiteral("%1 %2 %3")
                                 .arg(percentText(v[0]), percentText(v[1]), percentText(v[2]));
        }
        // Names must be unique within a file; the hash keeps each name's line so the message can
        // point at the first one.
        const auto seen = names.constFind(name);
        if (seen != names.cend())
            return fail(QStringLiteral("a second patch named \"%1\" (the first on line %2)")
                            .arg(name)
                            .arg(seen.value()));
        names.insert(name, i + 1);
        p.name = name;
        out.series.patches.append(std::move(p));
    }
    // A file with nothing but a header, comments or blank lines has no patches and is an error.
    if (out.series.patches.isEmpty()) {
        out.error = ShownText(QStringLiteral("%1: no patches").arg(fileName));
        return out;
    }
    out.ok = true;
    return out;
}

// Checks existence, regular-file type and size before opening. It then reads at most limit + 1
// bytes, so a file that grew past the limit after the size check is still refused.
bool ReadRegularFile(const QString &path, qint64 limit, QByteArray *data, QString *error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    if (info.size() > limit) {
        *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(limit);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    *data = file.read(limit + 1);
    if (data->size() > limit) {
        *error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(limit);
        return false;
    }
    return true;
}

SeriesLookup ReadSeriesFile(const QString &path) {
    // A list of levels is small; a huge file is a mistake, not a series.
    QByteArray data;
    SeriesLookup out;
    if (!ReadRegularFile(path, 4 * 1024 * 1024, &data, &out.error))
        return out;
    // After a read failure the error is already in out.error. A parsed series gets a reference
    // white the same way FindSeries gives one to built-ins.
    out = ParseSeriesCsv(data, path);
    if (out.ok)
        out.series = WithReferenceWhite(out.series);
    return out;
}
