#pragma once

// Chart data a display would really give: a grayscale read from a panel whose gamma is a little
// off its target and whose white leans slightly blue in the shadows. Shared by the chart tests,
// the screenshots and the chart benchmark.
#include "measureview/ChartData.h"

#include <lcms2.h>

#include <QPointF>
#include <QVector>

#include <cmath>

namespace chartfixtures {

struct Grayscale {
    ChartSteps steps;
    QVector<double> luminance, targetLuminance;
    QVector<double> gamma, targetGamma;
    QVector<double> red, green, blue;
    QVector<double> deltaE;
    QStringList readings;
};

inline constexpr double kWhite = 100.0; // cd/m²
inline constexpr double kBlack = 0.05;

// XYZ to linear Rec.709 RGB.
inline void RgbFromXyz(double X, double Y, double Z, double *r, double *g, double *b) {
    *r = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    *g = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    *b = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
}

// `count` steps of a panel with power gamma `gamma` (a little wavy) read against `target`.
inline Grayscale MakeGrayscale(int count, double gamma = 2.3, double target = 2.4) {
    Grayscale g;
    g.steps = GrayscaleSteps(count);
    const cmsCIEXYZ d65 = {0.95047, 1.0, 1.08883};
    for (int i = 0; i < count; ++i) {
        const double s = g.steps.signal[i] / 100.0;
        const double wobble = 0.04 * std::sin(6.0 * s);
        const double actual = gamma + wobble;
        const double Y = kBlack + (kWhite - kBlack) * std::pow(s, actual);
        const double T = kBlack + (kWhite - kBlack) * std::pow(s, target);
        g.luminance << Y;
        g.targetLuminance << T;
        const bool defined = s > 0 && s < 1;
        g.gamma << (defined ? std::log((Y - kBlack) / (kWhite - kBlack)) / std::log(s)
                            : kNoReading);
        g.targetGamma << (defined ? target : kNoReading);
        // The shadows lean blue, fading towards white.
        const double x = 0.3127 - 0.006 * (1 - s), y = 0.3290 - 0.008 * (1 - s);
        const double X = x / y * Y, Z = (1 - x - y) / y * Y;
        double r, gr, b;
        RgbFromXyz(X / Y, 1.0, Z / Y, &r, &gr, &b);
        g.red << 100.0 * r;
        g.green << 100.0 * gr;
        g.blue << 100.0 * b;
        const cmsCIEXYZ measured = {X / kWhite, Y / kWhite, Z / kWhite};
        const cmsCIEXYZ wanted = {d65.X * T / kWhite, T / kWhite, d65.Z * T / kWhite};
        cmsCIELab a, c;
        cmsXYZ2Lab(&d65, &a, &measured);
        cmsXYZ2Lab(&d65, &c, &wanted);
        g.deltaE << cmsCIE2000DeltaE(&a, &c, 1, 1, 1);
        g.readings << QStringLiteral("Y %1 cd/m², x %2 y %3")
                          .arg(QString::number(Y, 'f', 3), QString::number(x, 'f', 4),
                               QString::number(y, 'f', 4));
    }
    return g;
}

inline ChartData Chart(ChartKind kind, const Grayscale &g) {
    switch (kind) {
    case ChartKind::Luminance:
        return LuminanceChartData(g.steps, g.luminance, g.targetLuminance, g.readings);
    case ChartKind::Gamma:
        return GammaChartData(g.steps, g.gamma, g.targetGamma, g.readings);
    case ChartKind::RgbBalance:
        return RgbBalanceChartData(g.steps, g.red, g.green, g.blue, g.readings);
    case ChartKind::DeltaE:
        return DeltaEChartData(g.steps, g.deltaE, g.readings);
    case ChartKind::Chromaticity:
        break;
    }
    // The primaries and white of a panel a little wider than Rec.709 in red.
    return ChromaticityChartData(
        {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
         QStringLiteral("White")},
        {{0.6520, 0.3280}, {0.3050, 0.5930}, {0.1510, 0.0620}, {0.3090, 0.3240}},
        {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}},
        {QStringLiteral("Y 21.0 cd/m²"), QStringLiteral("Y 71.9 cd/m²"),
         QStringLiteral("Y 7.1 cd/m²"), QStringLiteral("Y 100.0 cd/m²")});
}

inline const QVector<ChartKind> &AllKinds() {
    static const QVector<ChartKind> kinds = {ChartKind::Luminance, ChartKind::Gamma,
                                             ChartKind::RgbBalance, ChartKind::DeltaE,
                                             ChartKind::Chromaticity};
    return kinds;
}

} // namespace chartfixtures
