/*
 * Turns raw meter readings into judged rows and a summary. frameOf first fixes the white and black
 * that every row is judged against. They come from a finite Reference, from the last 100 % and 0 %
 * greys, or from an estimate based on the brightest grey. rowOf then compares each reading with
 * the target's ideal display built on that frame, and summarise averages ΔE2000 and step gamma
 * over the rows. UpdateResults reuses earlier rows when exactly one reading was appended or
 * replaced and the frame's white and black did not move; otherwise it falls back to
 * ComputeResults. The summary line functions turn a ResultSummary into text and put what was not
 * measured into words rather than 0.
 */
#include "measure/Results.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Accepts a trimmed decimal exponent in the closed range 1 to 4. On any failure *exponent is left
// untouched, so the caller's default, such as Target's 2.4, survives.
bool parseExponent(const QString &text, double *exponent) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 1 || v > 4)
        return false;
    *exponent = v;
    return true;
}

// Channels equal within 1e-9 percent. This decides both which readings can stand for white and
// black and which rows get gamma and signal figures.
bool isGray(const Rgb &percent) {
    return std::abs(percent.r - percent.g) < 1e-9 && std::abs(percent.g - percent.b) < 1e-9;
}
} // namespace

// The lowercased text is split at its first colon into a name and a value. "BT1886:2.2" gives
// Bt1886 with 2.2, while plain "bt1886" keeps the Target default of 2.4. "srgb:2" is rejected
// because srgb is accepted only without a colon. On error ok stays false although eotf may already
// be set, so callers must check ok.
TargetParse ParseTarget(const QString &text) {
    TargetParse out;
    const QString t = text.trimmed().toLower();
    const int colon = t.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? t : t.left(colon);
    const QString value = colon < 0 ? QString() : t.mid(colon + 1);
    // Quotes the value after the colon as lowercased, so "gamma:ABC" reports "abc".
    const auto badExponent = [&]() {
        out.error = QStringLiteral("target %1: \"%2\" is not an exponent from 1 to 4")
                        .arg(text.trimmed(), value);
        return out;
    };
    if (name == QLatin1String("bt1886")) {
        out.target.eotf = Eotf::Bt1886;
        if (colon >= 0 && !parseExponent(value, &out.target.gamma))
            return badExponent();
    } else if (name == QLatin1String("gamma")) {
        out.target.eotf = Eotf::Gamma;
        if (colon < 0) {
            out.error = QStringLiteral("target gamma needs its exponent, e.g. gamma:2.2");
            return out;
        }
        if (!parseExponent(value, &out.target.gamma))
            return badExponent();
    } else if (name == QLatin1String("srgb") && colon < 0) {
        out.target.eotf = Eotf::Srgb;
    } else {
        out.error = QStringLiteral("target \"%1\" is not bt1886, bt1886:X, gamma:X or srgb")
                        .arg(text.trimmed());
        return out;
    }
    out.ok = true;
    return out;
}

QString TargetText(const Target &target) {
    // Ten significant digits, so an exponent read by ParseTarget prints back as typed, e.g. 2.2 as
    // "2.2".
    const QString exponent = QString::number(target.gamma, 'g', 10);
    switch (target.eotf) {
    case Eotf::Bt1886:
        // Only an exponent exactly equal to 2.4 is left out, which keeps "bt1886" and
        // ParseTarget's default in step.
        return target.gamma == 2.4 ? QStringLiteral("bt1886")
                                   : QStringLiteral("bt1886:") + exponent;
    case Eotf::Gamma:
        return QStringLiteral("gamma:") + exponent;
    case Eotf::Srgb:
        break;
    }
    return QStringLiteral("srgb");
}

// EotfLuminance takes black before white, the reverse of this function's own parameter order.
double TargetLuminance(const Target &target, double signal, double white, double black) {
    return EotfLuminance(target.eotf, target.gamma, signal, black, white);
}

// Each channel's percent goes through the EOTF on its own, giving that channel's light in cd/m².
// The matrix of the target's primaries then turns the three into XYZ.
Xyz TargetXyz(const Target &target, const Rgb &percent, double white, double black) {
    const Rgb light{TargetLuminance(target, percent.r / 100, white, black),
                    TargetLuminance(target, percent.g / 100, white, black),
                    TargetLuminance(target, percent.b / 100, white, black)};
    return RgbToXyz(RgbToXyzMatrix(target.primaries), light);
}

// Example: a grey at signal 0.5 measuring 0.2176 of white gives log 0.2176 / log 0.5 ≈ 2.2.
// Signals of 0 or 1 would divide by log 0 or 0, and Y at or below 0 has no logarithm, hence NaN.
// The negated tests also send NaN inputs to NaN.
double StepGamma(double yNormalised, double signal) {
    if (!(signal > 0 && signal < 1) || !(yNormalised > 0))
        return kNaN;
    return std::log(yNormalised) / std::log(signal);
}

namespace {
// The white a series without a 100 % grey implies: the white for which the target puts its
// brightest grey where it was measured. The target's luminance grows with its white, so halving
// the interval finds it.
double estimateWhite(const QVector<Reading> &readings, const Target &target, double black) {
    double best = kNaN;
    double bestSignal = 0;
    double bestY = 0;
    // Picks the grey with the highest signal below 100 % whose Y is above black; a grey at or
    // under black says nothing about white.
    for (const Reading &r : readings) {
        const double s = r.percent.r / 100;
        if (isGray(r.percent) && s > bestSignal && s < 1 && r.xyz.Y > black) {
            bestSignal = s;
            bestY = r.xyz.Y;
        }
    }
    if (bestSignal > 0) {
        // The search starts with bestY as its lower bound. high doubles until the target at
        // bestSignal reaches bestY, capped at 1e12 cd/m².
        double low = bestY;
        double high = bestY;
        while (TargetLuminance(target, bestSignal, high, black) < bestY && high < 1e12)
            high *= 2;
        // Bisection stops after 200 halvings or once the interval is narrower than 1e-12 of high.
        // Example: if the target gives 0.9^2.2 of white at 90 % and that grey reads 80 cd/m², it
        // settles near 80 / 0.7931 ≈ 100.9 cd/m².
        for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
            const double mid = (low + high) / 2;
            (TargetLuminance(target, bestSignal, mid, black) < bestY ? low : high) = mid;
        }
        return (low + high) / 2;
    }
    // Without a usable grey, the largest Y of any reading stands in. best starts as NaN and the
    // negated comparison lets the first reading replace it; no readings leave NaN.
    for (const Reading &r : readings)
        if (!(r.xyz.Y <= best))
            best = r.xyz.Y;
    return best;
}
} // namespace

QString Figure(double v, int decimals) {
    // Non-finite values, including the NaNs used for figures that could not be computed, print as
    // "-".
    if (!std::isfinite(v))
        return QStringLiteral("-");
    QString text = QString::number(v, 'f', decimals);
    // A small negative figure rounds to "-0.00", which reads as an error that is not there.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0)
        text.remove(0, 1);
    return text;
}

// Adds "+" only to a finite figure that neither prints negative nor rounds to zero: 0.00314 at 4
// decimals gives "+0.0031", and -0.00004 gives "0.0000".
QString SignedFigure(double v, int decimals) {
    const QString text = Figure(v, decimals);
    if (!std::isfinite(v) || text.startsWith(QLatin1Char('-')) || text.toDouble() == 0)
        return text;
    return QLatin1Char('+') + text;
}

namespace {

// What every row is judged against: the display's white and black and the target built on them.
struct Frame {
    ResultSummary summary; // its white, black, contrast and white CCT
    // The black the target curve is built on, kept between 0 and half of white; summary.black
    // keeps the black as measured.
    double targetBlack = 0;
    // The target's white chromaticity at the measured white's luminance; the Lab values for ΔE2000
    // are taken against it.
    Xyz referenceWhite;
};

// A finite Reference white or black takes precedence over the readings and counts as measured.
// White falls back to estimateWhite only when there is neither a reference nor a 100 % grey, and
// the CCT comes only from an actual white reading.
Frame frameOf(const QVector<Reading> &readings, const Target &target, const Reference &reference) {
    Frame f;
    ResultSummary &sum = f.summary;
    sum.readings = readings.size();

    // The last reading of full white and of black stand for the display's (a run may repeat
    // them to follow drift).
    const Reading *whiteReading = nullptr;
    const Reading *blackReading = nullptr;
    // Later readings overwrite the pointers, so a run that repeats white or black is judged by its
    // last one.
    for (const Reading &r : readings) {
        if (!isGray(r.percent))
            continue;
        if (std::abs(r.percent.r - 100) < 1e-9)
            whiteReading = &r;
        else if (std::abs(r.percent.r) < 1e-9)
            blackReading = &r;
    }
    double black = reference.black;
    sum.blackMeasured = std::isfinite(black) || blackReading;
    if (!std::isfinite(black))
        black = blackReading ? blackReading->xyz.Y : 0.0;
    double white = reference.white;
    sum.whiteMeasured = std::isfinite(white) || whiteReading;
    if (!std::isfinite(white))
        white = whiteReading ? whiteReading->xyz.Y
                             : estimateWhite(readings, target, std::max(black, 0.0));
    sum.white = white;
    sum.black = black;
    // Without a measured black the contrast is NaN rather than white over an assumed 0.
    sum.contrast = sum.blackMeasured ? Contrast(white, black) : kNaN;
    sum.whiteCct = whiteReading ? CctRobertson(ToXy(whiteReading->xyz)) : kNaN;

    // A negative or excessive black (meter noise, a black brighter than white) would bend the
    // target's curve out of shape; the target uses it only within sense.
    f.targetBlack = white > 0 && std::isfinite(black) ? std::clamp(black, 0.0, white * 0.5) : 0.0;
    f.referenceWhite = ToXyz(target.primaries.white, white);
    return f;
}

// Bit for bit: a row computed against an equal frame is the same row.
bool sameFigure(double a, double b) {
    // NaN compares unequal to itself, so two frames that both lack a white must be matched
    // explicitly.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Only white and black are compared. For a fixed target and reference, each row's target curve,
// targetBlack and reference white follow from them.
bool sameFrame(const ResultSummary &a, const ResultSummary &b) {
    return sameFigure(a.white, b.white) && sameFigure(a.black, b.black);
}

// The step gamma divides the raw measured Y by white, with no black subtracted, and sits beside
// the target's own step gamma at the same signal. ΔE2000 is NaN when white is not a positive
// finite number.
ReadingResult rowOf(const Reading &r, const Target &target, const Frame &f) {
    const double white = f.summary.white;
    ReadingResult row;
    row.Y = r.xyz.Y;
    row.xy = ToXy(r.xyz);
    row.uv = ToUv(r.xyz);
    row.cct = CctRobertson(row.xy);
    row.duv = Duv(row.xy);
    row.balance = RgbBalance(r.xyz, target.primaries);
    row.gray = isGray(r.percent);
    row.signal = row.gray ? r.percent.r / 100 : kNaN;
    row.targetXyz = TargetXyz(target, r.percent, white, f.targetBlack);
    row.targetY = row.targetXyz.Y;
    row.gamma = row.gray ? StepGamma(r.xyz.Y / white, row.signal) : kNaN;
    row.targetGamma = row.gray ? StepGamma(row.targetY / white, row.signal) : kNaN;
    row.deltaE =
        std::isfinite(white) && white > 0
            ? DeltaE2000(ToLab(r.xyz, f.referenceWhite), ToLab(row.targetXyz, f.referenceWhite))
            : kNaN;
    return row;
}

// The averages and the worst patch, over the rows in their order.
void summarise(const QVector<Reading> &readings, Results *out) {
    ResultSummary &sum = out->summary;
    double deltaSum = 0;
    int deltaCount = 0;
    double gammaSum = 0, targetGammaSum = 0;
    int gammaCount = 0;
    // maxDeltaE starts as NaN so the first finite ΔE takes it. Ties keep the earlier patch because
    // only a strictly larger value passes the negated <=.
    sum.maxDeltaE = kNaN;
    sum.worstPatch.clear();
    // Row i must belong to reading i, which both ComputeResults and UpdateResults keep.
    for (int i = 0; i < out->rows.size(); ++i) {
        const ReadingResult &row = out->rows.at(i);
        if (std::isfinite(row.deltaE)) {
            deltaSum += row.deltaE;
            ++deltaCount;
            if (!(row.deltaE <= sum.maxDeltaE)) {
                sum.maxDeltaE = row.deltaE;
                sum.worstPatch = readings.at(i).patch;
            }
        }
        // A step counts only when both gammas are finite, so the two averages cover the same grey
        // steps and their difference compares like with like.
        if (std::isfinite(row.gamma) && std::isfinite(row.targetGamma)) {
            gammaSum += row.gamma;
            targetGammaSum += row.targetGamma;
            ++gammaCount;
        }
    }
    sum.averageDeltaE = deltaCount ? deltaSum / deltaCount : kNaN;
    sum.averageGamma = gammaCount ? gammaSum / gammaCount : kNaN;
    sum.averageTargetGamma = gammaCount ? targetGammaSum / gammaCount : kNaN;
}

} // namespace

Results ComputeResults(const QVector<Reading> &readings, const Target &target,
                       const Reference &reference) {
    Results out;
    const Frame f = frameOf(readings, target, reference);
    out.summary = f.summary;
    out.rows.reserve(readings.size());
    for (const Reading &r : readings)
        out.rows << rowOf(r, target, f);
    summarise(readings, &out);
    return out;
}

// Example: with 10 rows, row 10 and 11 readings is an append, and row 4 and 10 readings a
// replacement. Anything else, such as a removed reading, is recomputed in full.
bool UpdateResults(Results *results, const QVector<Reading> &readings, int row,
                   const Target &target, const Reference &reference) {
    const Frame f = frameOf(readings, target, reference);
    const int had = results->rows.size();
    const bool appended = row == had && readings.size() == had + 1;
    const bool replaced = row >= 0 && row < had && readings.size() == had;
    // A new white or black, from a reading or a reference, shifts every row's target, so all rows
    // must be recomputed then.
    const bool oneRow = (appended || replaced) && sameFrame(f.summary, results->summary);
    if (!oneRow) {
        *results = ComputeResults(readings, target, reference);
        return false;
    }
    const ReadingResult computed = rowOf(readings.at(row), target, f);
    if (row == results->rows.size())
        results->rows << computed;
    else
        results->rows[row] = computed;
    // The summary is replaced whole because the new reading may change the reading count, white
    // CCT or contrast even when white and black stay the same.
    results->summary = f.summary;
    // Averages and the worst patch are recomputed over all rows; only the colour computations are
    // limited to one row.
    summarise(readings, results);
    return true;
}

QString DeltaESummaryLine(const ResultSummary &s) {
    // averageDeltaE is NaN only when no row had a finite ΔE, e.g. when white is missing or not
    // positive.
    if (!std::isfinite(s.averageDeltaE))
        return QStringLiteral("ΔE2000: none (no white to judge against)");
    // An ideal display: "maximum 0.00" next to a patch name reads as a worst patch.
    if (Figure(s.maxDeltaE, 2) == QLatin1String("0.00"))
        return QStringLiteral("ΔE2000: 0.00 on every patch");
    return QStringLiteral("average ΔE2000: %1, maximum %2 (%3)")
        .arg(Figure(s.averageDeltaE, 2), Figure(s.maxDeltaE, 2), s.worstPatch);
}

QString GammaSummaryLine(const ResultSummary &s) {
    if (!std::isfinite(s.averageGamma) || !std::isfinite(s.averageTargetGamma))
        return QStringLiteral("average gamma: none (no grey steps between black and white)");
    // Rounding to two decimals decides "on target": an error of 0.004 prints as "0.00". Example:
    // 2.31 against 2.40 gives "-0.09: the greys brighter than the target".
    const double error = s.averageGamma - s.averageTargetGamma;
    // A higher exponent darkens every grey between black and white, a lower one lifts them.
    const QString sign = SignedFigure(error, 2);
    const QString meaning = sign.toDouble() == 0 ? QStringLiteral("on target")
                            : error > 0
                                ? sign + QStringLiteral(": the greys darker than the target")
                                : sign + QStringLiteral(": the greys brighter than the target");
    return QStringLiteral("average gamma: %1 against %2 (%3)")
        .arg(Figure(s.averageGamma, 2), Figure(s.averageTargetGamma, 2), meaning);
}

QString WhiteSummaryLine(const ResultSummary &s) {
    const QString white = std::isfinite(s.white) ? Figure(s.white, 2) + QStringLiteral(" cd/m²")
                                                 : QStringLiteral("unknown");
    // An estimated white is marked as such and gets no CCT; a measured one shows the CCT only when
    // a white reading gave one.
    if (!s.whiteMeasured)
        return QStringLiteral("white: %1 (estimated, no 100 % white)").arg(white);
    if (std::isfinite(s.whiteCct))
        return QStringLiteral("white: %1, %2 K").arg(white, Figure(s.whiteCct, 0));
    return QStringLiteral("white: %1").arg(white);
}

QString BlackSummaryLine(const ResultSummary &s) {
    // Infinite, finite and other contrast values each get their own wording, so a contrast is
    // never shown as "-".
    if (!s.blackMeasured)
        return QStringLiteral("black: not measured; contrast: not measured (no black reading)");
    if (std::isinf(s.contrast))
        return QStringLiteral("black: %1 cd/m², contrast infinite (no light at black)")
            .arg(Figure(s.black, 4));
    if (std::isfinite(s.contrast))
        return QStringLiteral("black: %1 cd/m², contrast %2:1")
            .arg(Figure(s.black, 4), Figure(s.contrast, 0));
    return QStringLiteral("black: %1 cd/m², contrast unknown (no white to compare with)")
        .arg(Figure(s.black, 4));
}

QStringList ResultSummaryLines(const ResultSummary &s) {
    return {DeltaESummaryLine(s), GammaSummaryLine(s), WhiteSummaryLine(s), BlackSummaryLine(s)};
}
