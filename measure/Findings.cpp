#include "measure/Findings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBalanceThreshold = 1;      // percent
constexpr double kGammaThreshold = 0.05;     // gamma
constexpr double kWhiteThreshold = 0.003;    // xy distance
constexpr double kNearBlackThreshold = 0.25; // of the target's light above black
constexpr double kCrushed = 0.1;             // a step adding less than this share reads as black

// Codes round the levels: 10 % of the standard range is 10.05 %, 40 % is 39.95 %.
constexpr double kBalanceFrom = 0.095;
constexpr double kHighlightsFrom = 0.45;
constexpr double kMidTonesFrom = 0.395;
constexpr double kGammaHighlightsFrom = 0.695;
constexpr double kNearBlackTo = 0.105;

bool same(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

bool isGray(const Rgb &p) {
    return same(p.r, p.g) && same(p.g, p.b);
}

// CIE L* of a luminance relative to white: where a difference shows to the eye.
double lightness(double relative) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return relative > e ? 116 * std::cbrt(relative) - 16 : k * relative;
}

struct BalanceSum {
    double sum[3] = {0, 0, 0};
    int n = 0;
    void add(const Rgb &b) {
        sum[0] += b.r;
        sum[1] += b.g;
        sum[2] += b.b;
        ++n;
    }
    double deviation(int channel) const { return n ? sum[channel] / n - 100 : qQNaN(); }
};

Finding balanceFinding(int channel, double deviation, const char *band) {
    static const char *const names[] = {"red", "green", "blue"};
    Finding f;
    f.kind = Finding::Kind::Balance;
    f.size = std::abs(deviation);
    f.threshold = kBalanceThreshold;
    f.text = QStringLiteral("%1 %2 by %3 % %4")
                 .arg(QLatin1String(names[channel]),
                      deviation > 0 ? QStringLiteral("high") : QStringLiteral("low"),
                      QString::number(f.size, 'f', 1), QLatin1String(band));
    return f;
}

void balanceFindings(const Results &results, QVector<Finding> *out) {
    BalanceSum all, shadows, highlights;
    for (const ReadingResult &row : results.rows) {
        if (!row.gray || !(row.signal >= kBalanceFrom) || !std::isfinite(row.balance.r) ||
            !std::isfinite(row.balance.g) || !std::isfinite(row.balance.b))
            continue;
        all.add(row.balance);
        (row.signal < kHighlightsFrom ? shadows : highlights).add(row.balance);
    }
    for (int c = 0; c < 3; ++c) {
        const double low = shadows.deviation(c);
        const double high = highlights.deviation(c);
        if (shadows.n && highlights.n && std::abs(low - high) > kBalanceThreshold) {
            if (std::abs(low) > kBalanceThreshold)
                *out << balanceFinding(c, low, "in the shadows");
            if (std::abs(high) > kBalanceThreshold)
                *out << balanceFinding(c, high, "in the highlights");
        } else if (std::abs(all.deviation(c)) > kBalanceThreshold) {
            *out << balanceFinding(c, all.deviation(c), "in the greys");
        }
    }
}

void gammaFinding(const Results &results, QVector<Finding> *out) {
    const ResultSummary &s = results.summary;
    const double error = s.averageGamma - s.averageTargetGamma;
    if (!(std::abs(error) >= kGammaThreshold) || !(s.white > 0))
        return;
    // A lower gamma lifts the greys; the band named is where the eye sees it most.
    const bool brighter = error < 0;
    double worst = 0;
    double worstSignal = qQNaN();
    for (const ReadingResult &row : results.rows) {
        if (!row.gray || !(row.signal > 0 && row.signal < 1) || !std::isfinite(row.targetY))
            continue;
        const double d = lightness(row.Y / s.white) - lightness(row.targetY / s.white);
        if ((d > 0) == brighter && std::abs(d) > worst) {
            worst = std::abs(d);
            worstSignal = row.signal;
        }
    }
    QString where;
    if (!std::isfinite(worstSignal))
        where = QStringLiteral(" overall");
    else if (worstSignal < kMidTonesFrom)
        where = QStringLiteral(" in the shadows");
    else if (worstSignal < kGammaHighlightsFrom)
        where = QStringLiteral(" in the mid-tones");
    else
        where = QStringLiteral(" in the highlights");
    Finding f;
    f.kind = Finding::Kind::Gamma;
    f.size = std::abs(error);
    f.threshold = kGammaThreshold;
    f.text = QStringLiteral("gamma %1 against %2: too %3%4")
                 .arg(QString::number(s.averageGamma, 'f', 2),
                      QString::number(s.averageTargetGamma, 'f', 2),
                      brighter ? QStringLiteral("bright") : QStringLiteral("dark"), where);
    *out << f;
}

void whiteFinding(const QVector<Reading> &readings, const Results &results, const Target &target,
                  QVector<Finding> *out) {
    int white = -1;
    for (int i = 0; i < readings.size(); ++i)
        if (isGray(readings.at(i).percent) && same(readings.at(i).percent.r, 100))
            white = i;
    if (white < 0 || white >= results.rows.size())
        return;
    const Xy xy = results.rows.at(white).xy;
    const double dx = xy.x - target.primaries.white.x;
    const double dy = xy.y - target.primaries.white.y;
    const double distance = std::hypot(dx, dy);
    if (!(distance >= kWhiteThreshold))
        return;
    Finding f;
    f.kind = Finding::Kind::WhitePoint;
    f.size = distance;
    f.threshold = kWhiteThreshold;
    f.text = QStringLiteral("white off target by dx %1, dy %2")
                 .arg(SignedFigure(dx, 4), SignedFigure(dy, 4));
    *out << f;
}

void nearBlackFinding(const QVector<Reading> &readings, const Results &results,
                      QVector<Finding> *out) {
    const ResultSummary &s = results.summary;
    if (!(s.white > 0))
        return;
    // The target's curve starts at the black it was given (ComputeResults).
    const double black = std::isfinite(s.black) ? s.black : 0.0;
    const double targetBlack = std::clamp(black, 0.0, s.white * 0.5);
    QStringList steps, crushed;
    double sum = 0, crushedMissing = 0;
    for (int i = 0; i < results.rows.size() && i < readings.size(); ++i) {
        const ReadingResult &row = results.rows.at(i);
        if (!row.gray || !(row.signal > 0 && row.signal <= kNearBlackTo))
            continue;
        const double wanted = row.targetY - targetBlack;
        if (!(wanted > 0) || !std::isfinite(row.Y))
            continue;
        const double share = (row.Y - black) / wanted;
        steps << readings.at(i).patch;
        sum += share - 1;
        if (share < kCrushed) {
            crushed << readings.at(i).patch;
            crushedMissing += 1 - share;
        }
    }
    if (steps.isEmpty())
        return;
    const auto span = [](const QStringList &names) {
        return names.size() == 1 ? names.constFirst()
                                 : names.constFirst() + QStringLiteral(" to ") + names.constLast();
    };
    Finding f;
    f.kind = Finding::Kind::NearBlack;
    f.threshold = kNearBlackThreshold;
    if (!crushed.isEmpty()) {
        f.size = crushedMissing / crushed.size();
        f.text = QStringLiteral("near black crushed: %1 %2 as black")
                     .arg(span(crushed),
                          crushed.size() == 1 ? QStringLiteral("shows") : QStringLiteral("show"));
        *out << f;
        return;
    }
    const double average = sum / steps.size();
    if (!(std::abs(average) >= kNearBlackThreshold))
        return;
    f.size = std::abs(average);
    f.text = QStringLiteral("near black %1: %2 %3 % %4 than the target")
                 .arg(average > 0 ? QStringLiteral("lifted") : QStringLiteral("too dark"),
                      span(steps), QString::number(f.size * 100, 'f', 0),
                      average > 0 ? QStringLiteral("brighter") : QStringLiteral("darker"));
    *out << f;
}

} // namespace

QVector<Finding> FindErrors(const QVector<Reading> &readings, const Results &results,
                            const Target &target) {
    QVector<Finding> out;
    balanceFindings(results, &out);
    gammaFinding(results, &out);
    whiteFinding(readings, results, target, &out);
    nearBlackFinding(readings, results, &out);
    std::stable_sort(out.begin(), out.end(), [](const Finding &a, const Finding &b) {
        return a.size / a.threshold > b.size / b.threshold;
    });
    return out;
}

QString NoErrorText() {
    return QStringLiteral("no error above: grey balance %1 %, gamma %2, white point %3 xy, near "
                          "black %4 %")
        .arg(QString::number(kBalanceThreshold), QString::number(kGammaThreshold),
             QString::number(kWhiteThreshold), QString::number(kNearBlackThreshold * 100));
}
