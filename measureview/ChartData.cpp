#include "measureview/ChartData.h"

#include <cmath>

namespace {

const QColor kMeasuredColor(0x1f, 0x6f, 0xc4);
const QColor kTargetColor(0x80, 0x80, 0x80);

QString LevelLabel(double percent) {
    // One decimal where the level needs it ("50.2 %"), none where it does not ("50 %").
    const double rounded = std::round(percent * 10.0) / 10.0;
    return QString::number(rounded, 'f', std::fabs(rounded - std::round(rounded)) < 1e-9 ? 0 : 1) +
           QStringLiteral(" %");
}

ChartSeries StepSeries(const QString &name, const QColor &color, SeriesRole role,
                       const ChartSteps &steps, const QVector<double> &values,
                       const QStringList &readings) {
    ChartSeries s{name, color, role, {}};
    s.points.resize(steps.labels.size());
    for (int i = 0; i < s.points.size(); ++i) {
        ChartPoint &p = s.points[i];
        p.x = i < steps.signal.size() ? steps.signal[i] : 0.0;
        p.y = i < values.size() && std::isfinite(values[i]) ? values[i] : kNoReading;
        if (role == SeriesRole::Measured && i < readings.size())
            p.reading = readings[i];
    }
    return s;
}

ChartData StepChart(ChartKind kind, const QString &title, const QString &yTitle,
                    const ChartSteps &steps) {
    ChartData d;
    d.kind = kind;
    d.title = title;
    d.xTitle = QStringLiteral("Signal");
    d.xUnit = QStringLiteral("%");
    d.yTitle = yTitle;
    d.steps = steps.labels;
    return d;
}

} // namespace

bool ChartData::hasReadings() const {
    for (const ChartSeries &s : series) {
        if (s.role != SeriesRole::Measured)
            continue;
        for (const ChartPoint &p : s.points)
            if (std::isfinite(p.y) && std::isfinite(p.x))
                return true;
    }
    return false;
}

ChartSteps GrayscaleSteps(int count) {
    ChartSteps steps;
    for (int i = 0; i < count; ++i) {
        const double level = count > 1 ? 100.0 * i / (count - 1) : 100.0;
        steps.labels << LevelLabel(level);
        steps.signal << level;
    }
    return steps;
}

ChartData LuminanceChartData(const ChartSteps &steps, const QVector<double> &measured,
                             const QVector<double> &target, const QStringList &readings) {
    ChartData d = StepChart(ChartKind::Luminance, QStringLiteral("Luminance"),
                            QStringLiteral("Luminance (cd/m²)"), steps);
    d.unit = QStringLiteral("cd/m²");
    d.decimals = -1;
    d.series << StepSeries(QStringLiteral("Measured"), kMeasuredColor, SeriesRole::Measured, steps,
                           measured, readings)
             << StepSeries(QStringLiteral("Target"), kTargetColor, SeriesRole::Target, steps,
                           target, {});
    return d;
}

ChartData GammaChartData(const ChartSteps &steps, const QVector<double> &measured,
                         const QVector<double> &target, const QStringList &readings) {
    ChartData d = StepChart(ChartKind::Gamma, QStringLiteral("Gamma per step"),
                            QStringLiteral("Gamma"), steps);
    d.decimals = 2;
    d.series << StepSeries(QStringLiteral("Measured"), kMeasuredColor, SeriesRole::Measured, steps,
                           measured, readings)
             << StepSeries(QStringLiteral("Target"), kTargetColor, SeriesRole::Target, steps,
                           target, {});
    return d;
}

ChartData RgbBalanceChartData(const ChartSteps &steps, const QVector<double> &red,
                              const QVector<double> &green, const QVector<double> &blue,
                              const QStringList &readings) {
    ChartData d = StepChart(ChartKind::RgbBalance, QStringLiteral("RGB balance per step"),
                            QStringLiteral("Balance (%)"), steps);
    d.unit = QStringLiteral("%");
    d.decimals = 1;
    d.series << StepSeries(QStringLiteral("R"), QColor(0xd0, 0x30, 0x30), SeriesRole::Measured,
                           steps, red, readings)
             << StepSeries(QStringLiteral("G"), QColor(0x2a, 0x9a, 0x3a), SeriesRole::Measured,
                           steps, green, readings)
             << StepSeries(QStringLiteral("B"), QColor(0x30, 0x5c, 0xe0), SeriesRole::Measured,
                           steps, blue, readings);
    d.references << ReferenceLine{100.0, QString()};
    return d;
}

ChartData DeltaEChartData(const ChartSteps &steps, const QVector<double> &deltaE,
                          const QStringList &readings) {
    ChartData d = StepChart(ChartKind::DeltaE, QStringLiteral("ΔE2000 per step"),
                            QStringLiteral("ΔE2000"), steps);
    d.decimals = 2;
    d.series << StepSeries(QStringLiteral("ΔE2000"), kMeasuredColor, SeriesRole::Measured, steps,
                           deltaE, readings);
    // Below 1 the difference is not seen; above 3 it is plain to most viewers.
    d.references << ReferenceLine{1.0, QStringLiteral("1")}
                 << ReferenceLine{3.0, QStringLiteral("3")};
    return d;
}

ChartData ChromaticityChartData(const QStringList &labels, const QVector<QPointF> &measuredXy,
                                const QVector<QPointF> &targetXy, const QStringList &readings) {
    ChartData d;
    d.kind = ChartKind::Chromaticity;
    d.title = QStringLiteral("CIE 1976 u′v′ diagram");
    d.xTitle = QStringLiteral("u′");
    d.yTitle = QStringLiteral("v′");
    d.decimals = 4;
    d.steps = labels;
    auto series = [&](const QString &name, const QColor &color, SeriesRole role,
                      const QVector<QPointF> &xy) {
        ChartSeries s{name, color, role, {}};
        s.points.resize(labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            const QPointF uv = i < xy.size() ? UvFromXy(xy[i]) : QPointF(kNoReading, kNoReading);
            s.points[i].x = uv.x();
            s.points[i].y = uv.y();
            if (role == SeriesRole::Measured && i < readings.size())
                s.points[i].reading = readings[i];
        }
        return s;
    };
    d.series << series(QStringLiteral("Measured"), QColor(0xd0, 0x40, 0x20), SeriesRole::Measured,
                       measuredXy)
             << series(QStringLiteral("Target"), QColor(), SeriesRole::Target, targetXy);
    return d;
}

QPointF UvFromXy(QPointF xy) {
    const double x = xy.x(), y = xy.y();
    const double d = -2.0 * x + 12.0 * y + 3.0;
    // A reading of black can carry a chromaticity far outside the diagram, or none at all.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(d) < 1e-9)
        return {kNoReading, kNoReading};
    return {4.0 * x / d, 9.0 * y / d};
}

QColor DeltaEColor(double deltaE) {
    if (deltaE < 1.0)
        return QColor(0x2a, 0x9a, 0x3a);
    if (deltaE < 3.0)
        return QColor(0xe0, 0xa0, 0x10);
    return QColor(0xd0, 0x30, 0x30);
}
