/*
 * Formats colour-meter readings either as aligned text rows or as one compact JSON object per
 * line, and writes a summary in the same two forms. ReadingPrinter collects patches through
 * measured() as they are read and holds them back while any pending black or white reference is
 * still unread, or when the series has no 100 % white at all. flush() then recomputes the results
 * over every reading so far and prints the held rows against those references, with the text
 * header once per printer. finish() prints whatever is left and adds a note when the references
 * were estimated or never reached. MeasureSummaryLines finds the errors and renders the summary
 * text or a single JSON line.
 */
#include "tool/MeasureText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Column widths in characters. Patch names are padded to the longest name but never past 28, and
// longer names spill rather than being cut.
constexpr int kLongestName = 28;
constexpr int kYWidth = 10;
constexpr int kXyWidth = 7;
constexpr int kDeltaEWidth = 7;
constexpr int kGammaWidth = 6;
constexpr int kBalanceWidth = 7;
const QString kGap = QStringLiteral("  ");

// Levels are compared with a 1e-9 tolerance rather than ==, so 100 reached through arithmetic
// still counts.
bool same(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

bool isGray(const Rgb &p) {
    return same(p.r, p.g) && same(p.g, p.b);
}

// The greys that set the white and black every result is judged against.
bool isWhite(const Rgb &p) {
    return isGray(p) && same(p.r, 100);
}
// Both 0 (black) and 100 (white) greys are references, while isWhite takes only the 100 end.
bool isReference(const Rgb &p) {
    return isGray(p) && (same(p.r, 100) || same(p.r, 0));
}

QString right(const QString &text, int width) {
    return text.rightJustified(width);
}

// As the CSV writes it, read back: the JSON carries the file's figures.
QJsonValue rounded(double v, int decimals) {
    // For example 0.312749 at 5 decimals becomes "0.31275" and then 0.31275. NaN and infinities
    // become JSON null, since JSON has no number for them.
    if (!std::isfinite(v))
        return QJsonValue::Null;
    return QString::number(v, 'f', decimals).toDouble();
}

QJsonValue exact(double v) {
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// A negative decimals value keeps full precision. Levels and XYZ use -1, while balance uses 2.
QJsonArray triple(double a, double b, double c, int decimals) {
    return decimals < 0
               ? QJsonArray{exact(a), exact(b), exact(c)}
               : QJsonArray{rounded(a, decimals), rounded(b, decimals), rounded(c, decimals)};
}

// Compact, so each object is one line of output.
QString jsonLine(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// NearBlack breaks out of the switch to the final return, which also answers for any value the
// cases do not name.
QString findingKind(Finding::Kind kind) {
    switch (kind) {
    case Finding::Kind::Balance:
        return QStringLiteral("balance");
    case Finding::Kind::Gamma:
        return QStringLiteral("gamma");
    case Finding::Kind::WhitePoint:
        return QStringLiteral("white point");
    case Finding::Kind::NearBlack:
        break;
    }
    return QStringLiteral("near black");
}

// Walks every row and keeps the last one whose levels are 100 % grey, so a repeated white uses its
// latest reading. Indexes past either vector are ignored, and nullptr means no white was read.
const ReadingResult *whiteRow(const QVector<Reading> &readings, const Results &results) {
    const ReadingResult *row = nullptr;
    for (int i = 0; i < readings.size() && i < results.rows.size(); ++i)
        if (isWhite(readings.at(i).percent))
            row = &results.rows.at(i);
    return row;
}

// The white-point line appears only when the white row's chromaticity is finite. Findings are
// listed in the order FindErrors returns them.
QStringList summaryText(const QVector<Reading> &readings, const Results &results,
                        const Target &target, const QVector<Finding> &findings) {
    const ResultSummary &s = results.summary;
    QStringList lines{
        QStringLiteral("readings: %1, target %2").arg(s.readings).arg(TargetText(target))};

    lines << DeltaESummaryLine(s) << GammaSummaryLine(s) << WhiteSummaryLine(s);
    const ReadingResult *w = whiteRow(readings, results);
    const Xy aim = target.primaries.white;
    if (w && std::isfinite(w->xy.x) && std::isfinite(w->xy.y))
        lines << QStringLiteral("white point: x %1, y %2; the target's x %3, y %4: dx %5, dy %6")
                     .arg(Figure(w->xy.x, 4), Figure(w->xy.y, 4), Figure(aim.x, 4),
                          Figure(aim.y, 4), SignedFigure(w->xy.x - aim.x, 4),
                          SignedFigure(w->xy.y - aim.y, 4));

    lines << BlackSummaryLine(s);

    if (findings.isEmpty()) {
        lines << QStringLiteral("to adjust: nothing found (%1)").arg(NoErrorText());
    } else {
        lines << QStringLiteral("to adjust, largest error first:");
        for (const Finding &f : findings)
            lines << QStringLiteral("  ") + f.text;
    }
    return lines;
}

// Unlike the text, figures here are exact rather than rounded. whiteXy and whiteDxy are written
// whenever a white row exists, with null for non-finite values, whereas the text skips them when
// non-finite.
QString summaryJson(const QVector<Reading> &readings, const Results &results, const Target &target,
                    const QVector<Finding> &findings) {
    const ResultSummary &s = results.summary;
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("summary")},
                  {QStringLiteral("readings"), s.readings},
                  {QStringLiteral("target"), TargetText(target)},
                  {QStringLiteral("averageDeltaE"), exact(s.averageDeltaE)},
                  {QStringLiteral("maxDeltaE"), exact(s.maxDeltaE)},
                  {QStringLiteral("worstPatch"), s.worstPatch},
                  {QStringLiteral("averageGamma"), exact(s.averageGamma)},
                  {QStringLiteral("targetGamma"), exact(s.averageTargetGamma)},
                  {QStringLiteral("white"), exact(s.white)},
                  {QStringLiteral("whiteMeasured"), s.whiteMeasured},
                  {QStringLiteral("whiteCct"), exact(s.whiteCct)},
                  {QStringLiteral("black"), exact(s.black)},
                  {QStringLiteral("blackMeasured"), s.blackMeasured},
                  // Infinite (no light at black) has no JSON number: black 0 says it.
                  {QStringLiteral("contrast"), exact(s.contrast)}};
    const Xy aim = target.primaries.white;
    o.insert(QStringLiteral("targetWhiteXy"), QJsonArray{aim.x, aim.y});
    if (const ReadingResult *w = whiteRow(readings, results)) {
        o.insert(QStringLiteral("whiteXy"), QJsonArray{exact(w->xy.x), exact(w->xy.y)});
        o.insert(QStringLiteral("whiteDxy"),
                 QJsonArray{exact(w->xy.x - aim.x), exact(w->xy.y - aim.y)});
    }
    QJsonArray list;
    for (const Finding &f : findings)
        list << QJsonObject{{QStringLiteral("kind"), findingKind(f.kind)},
                            {QStringLiteral("size"), f.size},
                            {QStringLiteral("threshold"), f.threshold},
                            {QStringLiteral("text"), f.text}};
    o.insert(QStringLiteral("findings"), list);
    return jsonLine(o);
}

} // namespace

// Number width is the digit count of the patch count, at least 1: 120 patches give 3. Name width
// is the longest name capped at kLongestName, or 0 for no patches.
ReadingColumns ColumnsFor(const Series &series) {
    ReadingColumns c;
    c.number = std::max(1, int(QString::number(series.patches.size()).size()));
    for (const Patch &p : series.patches)
        c.name = std::max(c.name, std::min(kLongestName, int(p.name.size())));
    return c;
}

// Widths and order match ReadingLine, so the headings line up with the rows.
QString ReadingHeaderLine(const ReadingColumns &c) {
    return QStringList{
        right(QStringLiteral("#"), c.number),        QStringLiteral("patch").leftJustified(c.name),
        right(QStringLiteral("Y cd/m²"), kYWidth),   right(QStringLiteral("x"), kXyWidth),
        right(QStringLiteral("y"), kXyWidth),        right(QStringLiteral("ΔE2000"), kDeltaEWidth),
        right(QStringLiteral("gamma"), kGammaWidth), right(QStringLiteral("R %"), kBalanceWidth),
        right(QStringLiteral("G %"), kBalanceWidth), right(QStringLiteral("B %"), kBalanceWidth)}
        .join(kGap);
}

// number is shown as given; flush passes the 1-based patch number.
QString ReadingLine(const ReadingColumns &c, int number, const Reading &reading,
                    const ReadingResult &r) {
    // Balance and gamma are the grey scale's: a colour's share of red says nothing to adjust.
    const auto grey = [&r](double v, int decimals) {
        return r.gray ? Figure(v, decimals) : QStringLiteral("-");
    };
    // A name past the column's width pushes its row, rather than losing its end.
    return QStringList{right(QString::number(number), c.number),
                       reading.patch.leftJustified(c.name),
                       right(Figure(r.Y, 4), kYWidth),
                       right(Figure(r.xy.x, 4), kXyWidth),
                       right(Figure(r.xy.y, 4), kXyWidth),
                       right(Figure(r.deltaE, 2), kDeltaEWidth),
                       right(grey(r.gamma, 2), kGammaWidth),
                       right(grey(r.balance.r, 1), kBalanceWidth),
                       right(grey(r.balance.g, 1), kBalanceWidth),
                       right(grey(r.balance.b, 1), kBalanceWidth)}
        .join(kGap);
}

// Levels, XYZ and Y are exact, while chromaticity, ΔE, gamma and balance are rounded as the CSV
// writes them. whiteEstimated is added only when true, so its absence means a measured white.
QString ReadingJson(int number, const Reading &reading, const ReadingResult &r,
                    bool whiteEstimated) {
    QJsonObject o{
        {QStringLiteral("type"), QStringLiteral("reading")},
        {QStringLiteral("patch"), number},
        {QStringLiteral("name"), reading.patch},
        {QStringLiteral("levels"),
         triple(reading.percent.r, reading.percent.g, reading.percent.b, -1)},
        {QStringLiteral("codes"),
         QJsonArray{reading.codes.red, reading.codes.green, reading.codes.blue}},
        {QStringLiteral("XYZ"), triple(reading.xyz.X, reading.xyz.Y, reading.xyz.Z, -1)},
        {QStringLiteral("Y"), exact(reading.xyz.Y)},
        {QStringLiteral("x"), rounded(r.xy.x, 5)},
        {QStringLiteral("y"), rounded(r.xy.y, 5)},
        {QStringLiteral("deltaE"), rounded(r.deltaE, 3)},
        {QStringLiteral("gamma"), rounded(r.gamma, 3)},
        {QStringLiteral("targetGamma"), rounded(r.targetGamma, 3)},
        {QStringLiteral("balance"), triple(r.balance.r, r.balance.g, r.balance.b, 2)},
    };
    if (whiteEstimated)
        o.insert(QStringLiteral("whiteEstimated"), true);
    return jsonLine(o);
}

// hasWhite_ is set when any patch, at the given HDMI range, is 100 % grey. Of the pending patch
// indexes, only those in range that are black or white references are kept to be waited for.
ReadingPrinter::ReadingPrinter(const Series &series, HdmiRange range, const QVector<int> &pending,
                               const Target &target, bool json)
    : columns_(ColumnsFor(series)), target_(target), json_(json) {
    for (const Patch &p : series.patches)
        hasWhite_ = hasWhite_ || isWhite(PatchPercent(p, range));
    for (int i : pending)
        if (i >= 0 && i < series.patches.size() &&
            isReference(PatchPercent(series.patches.at(i), range)))
            referencesLeft_ << i;
}

// A patch with no reading adds nothing. A patch read again is moved to the end of waiting_ without
// being listed twice. Lines come out only once no reference is left, and a series without white
// holds everything until finish().
QStringList ReadingPrinter::measured(int patch, const QVector<Reading> &byPatch,
                                     const QVector<bool> &has) {
    if (!has.value(patch))
        return {};
    referencesLeft_.removeAll(patch);
    waiting_.removeAll(patch);
    waiting_ << patch;
    if (!referencesLeft_.isEmpty() || !hasWhite_)
        return {};
    return flush(byPatch, has, false);
}

QStringList ReadingPrinter::finish(const QVector<Reading> &byPatch, const QVector<bool> &has) {
    return flush(byPatch, has, true);
}

// Readings are compacted to the patches that have one, and row maps each patch index to its place,
// -1 when it has none. Results are computed over all readings so far, so held rows are judged
// against every reference read.
QStringList ReadingPrinter::flush(const QVector<Reading> &byPatch, const QVector<bool> &has,
                                  bool end) {
    QStringList lines;
    QVector<Reading> readings;
    QVector<int> row(byPatch.size(), -1);
    for (int i = 0; i < byPatch.size() && i < has.size(); ++i)
        if (has.at(i)) {
            row[i] = readings.size();
            readings << byPatch.at(i);
        }
    // Returns before clearing, so waiting_ keeps its patches for a later call when there are no
    // readings yet.
    if (waiting_.isEmpty() || readings.isEmpty())
        return lines;
    const Results results = ComputeResults(readings, target_);
    const bool estimated = !results.summary.whiteMeasured;
    if (!json_ && !headerPrinted_) {
        lines << ReadingHeaderLine(columns_);
        headerPrinted_ = true;
    }
    // Notes appear only in text and only at the end. The estimated-white note takes precedence
    // over the run-ended note.
    if (!json_ && end && estimated)
        lines << QStringLiteral("(no 100 % white was read: ΔE2000 and gamma below are judged "
                                "against a white estimated from the brightest grey)");
    else if (!json_ && end && !referencesLeft_.isEmpty())
        lines << QStringLiteral("(the run ended before its black or white: the figures below "
                                "are judged against the greys read)");
    for (int patch : waiting_) {
        // value() with -1 also covers a waiting patch past the end of byPatch; such a patch, or
        // one whose reading is now gone, prints no row.
        const int i = row.value(patch, -1);
        if (i < 0)
            continue;
        lines << (json_ ? ReadingJson(patch + 1, readings.at(i), results.rows.at(i), estimated)
                        : ReadingLine(columns_, patch + 1, readings.at(i), results.rows.at(i)));
    }
    waiting_.clear();
    return lines;
}

// JSON output is a single line in the list; text output is one line per entry.
QStringList MeasureSummaryLines(const QVector<Reading> &readings, const Results &results,
                                const Target &target, bool json) {
    const QVector<Finding> findings = FindErrors(readings, results, target);
    if (json)
        return {summaryJson(readings, results, target, findings)};
    return summaryText(readings, results, target, findings);
}
