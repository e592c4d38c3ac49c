#include "measureview/ChartRules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

double NiceStep(double rough) {
    const double mag = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * mag >= rough * (1 - 1e-9))
            return m * mag;
    return 10.0 * mag;
}

void Extend(double v, double &lo, double &hi) {
    if (!std::isfinite(v))
        return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}

bool IsStepChart(const ChartData &data) {
    return data.kind != ChartKind::Chromaticity;
}

QString UvText(const ChartPoint &p) {
    return QStringLiteral("u′ %1 v′ %2").arg(FormatValue(p.x, 4), FormatValue(p.y, 4));
}

bool HasValue(const ChartPoint &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

QVector<double> NiceTicks(double lo, double hi, int maxTicks, AxisRange *range) {
    if (!std::isfinite(lo) || !std::isfinite(hi))
        lo = 0, hi = 1;
    if (lo > hi)
        std::swap(lo, hi);
    if (hi - lo < 1e-12) {
        const double pad = std::fabs(lo) > 1e-12 ? std::fabs(lo) * 0.1 : 1.0;
        lo -= pad;
        hi += pad;
    }
    maxTicks = std::max(2, maxTicks);
    const double step = NiceStep((hi - lo) / (maxTicks - 1));
    const double first = std::floor(lo / step + 1e-9) * step;
    const double last = std::ceil(hi / step - 1e-9) * step;
    QVector<double> ticks;
    for (int i = 0; first + i * step <= last + step * 1e-6 && i < 1000; ++i) {
        const double t = first + i * step;
        ticks << (std::fabs(t) < step * 1e-9 ? 0.0 : t);
    }
    if (range) {
        range->lo = first;
        range->hi = last;
        range->log = false;
    }
    return ticks;
}

QVector<double> LogTicks(double lo, double hi, int maxTicks) {
    QVector<double> ticks;
    if (!(lo > 0) || !(hi > lo) || !std::isfinite(hi))
        return ticks;
    const int d0 = int(std::floor(std::log10(lo) + 1e-9));
    const int d1 = int(std::ceil(std::log10(hi) - 1e-9));
    const int decades = std::max(1, d1 - d0);
    maxTicks = std::max(2, maxTicks);
    const int stride = std::max(1, (decades + maxTicks - 1) / maxTicks);
    const bool between = decades * 3 + 1 <= maxTicks;
    for (int d = d0; d <= d1; ++d) {
        const double decade = std::pow(10.0, d);
        if ((d - d0) % stride == 0 && decade >= lo * (1 - 1e-9) && decade <= hi * (1 + 1e-9))
            ticks << decade;
        if (between && d < d1)
            for (double m : {2.0, 5.0})
                if (m * decade >= lo && m * decade <= hi)
                    ticks << m * decade;
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

QString FormatValue(double value, int decimals) {
    if (!std::isfinite(value))
        return QStringLiteral("—");
    if (decimals < 0) {
        if (value == 0)
            return QStringLiteral("0");
        const int digits = 2 - int(std::floor(std::log10(std::fabs(value))));
        decimals = std::clamp(digits, 0, 4);
    }
    QString s = QString::number(value, 'f', decimals);
    // "-0.00" reads as a reading below zero that is not there.
    if (s.startsWith(QLatin1Char('-')) && s.toDouble() == 0.0)
        s.remove(0, 1);
    return s;
}

QString ValueText(const ChartData &data, double value) {
    const QString v = FormatValue(value, data.decimals);
    return data.unit.isEmpty() ? v : v + QLatin1Char(' ') + data.unit;
}

AxisRange ValueRange(const ChartData &data, bool log) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const ChartSeries &s : data.series)
        for (const ChartPoint &p : s.points)
            if (HasValue(p) && (!log || ShownOnLog(p.y)))
                Extend(p.y, lo, hi);
    const bool any = lo <= hi;
    switch (data.kind) {
    case ChartKind::Luminance:
        if (log) {
            if (!any)
                return {0.1, 1.0, true};
            const double dlo = std::pow(10.0, std::floor(std::log10(lo) + 1e-9));
            double dhi = std::pow(10.0, std::ceil(std::log10(hi) - 1e-9));
            if (dhi <= dlo)
                dhi = dlo * 10.0;
            return {dlo, dhi, true};
        }
        if (!any)
            return {0.0, 100.0, false};
        // A black read a hair below zero is meter noise: the axis starts at zero all the same.
        return {lo < -0.01 * std::fabs(hi) ? lo : 0.0, std::max(hi, 1e-3), false};
    case ChartKind::Gamma:
        if (!any)
            return {1.8, 2.8, false};
        return {std::min(lo - 0.05, (lo + hi) / 2 - 0.25),
                std::max(hi + 0.05, (lo + hi) / 2 + 0.25), false};
    case ChartKind::RgbBalance: {
        double spread = 5.0;
        for (const ChartSeries &s : data.series)
            for (const ChartPoint &p : s.points)
                if (HasValue(p))
                    spread = std::max(spread, std::fabs(p.y - 100.0) * 1.15);
        return {100.0 - spread, 100.0 + spread, false};
    }
    case ChartKind::DeltaE:
        return {0.0, any ? std::max(4.0, hi * 1.1) : 4.0, false};
    case ChartKind::Chromaticity:
        return {0.0, 0.6, false};
    }
    return {0.0, 1.0, false};
}

AxisRange StepRange(const ChartData &data) {
    if (!IsStepChart(data))
        return {0.0, 0.63, false};
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const ChartSeries &s : data.series)
        for (const ChartPoint &p : s.points)
            Extend(p.x, lo, hi);
    if (!(lo <= hi))
        return {0.0, 100.0, false};
    if (hi - lo < 1e-9) {
        lo -= 5.0;
        hi += 5.0;
    }
    if (data.kind == ChartKind::DeltaE) {
        // Room for the half bars at either end.
        const double half = (hi - lo) / std::max(1, int(data.steps.size()) - 1) / 2;
        lo -= half;
        hi += half;
    }
    return {lo, hi, false};
}

QString DescribeChart(const ChartData &data) {
    if (!data.hasReadings())
        return data.title + QStringLiteral(": no readings");
    QStringList parts;
    int measured = 0;
    for (const ChartSeries &s : data.series)
        measured += s.role == SeriesRole::Measured;
    const bool named = measured > 1;
    for (int i = 0; i < data.steps.size(); ++i) {
        QStringList values;
        QStringList targets;
        for (const ChartSeries &s : data.series) {
            if (i >= s.points.size())
                continue;
            const ChartPoint &p = s.points[i];
            if (s.role == SeriesRole::Target) {
                if (HasValue(p))
                    targets << (IsStepChart(data) ? ValueText(data, p.y) : UvText(p));
                continue;
            }
            const QString v = !HasValue(p)        ? QStringLiteral("no reading")
                              : IsStepChart(data) ? ValueText(data, p.y)
                                                  : UvText(p);
            values << (named ? s.name + QLatin1Char(' ') + v : v);
        }
        QString part = data.steps[i] + QLatin1Char(' ') + values.join(QStringLiteral(", "));
        if (!targets.isEmpty())
            part +=
                QStringLiteral(" (target ") + targets.join(QStringLiteral(", ")) + QLatin1Char(')');
        parts << part;
    }
    QString text = data.title + QStringLiteral(": ") +
                   parts.join(named ? QStringLiteral("; ") : QStringLiteral(", "));
    if (data.kind == ChartKind::DeltaE) {
        double sum = 0, max = 0;
        int n = 0;
        for (const ChartSeries &s : data.series)
            for (const ChartPoint &p : s.points)
                if (s.role == SeriesRole::Measured && HasValue(p)) {
                    sum += p.y;
                    max = std::max(max, p.y);
                    ++n;
                }
        text += QStringLiteral("; average %1, maximum %2")
                    .arg(FormatValue(sum / n, data.decimals), FormatValue(max, data.decimals));
    }
    return text;
}

QString PointText(const ChartData &data, int series, int step) {
    if (series < 0 || series >= data.series.size() || step < 0 ||
        step >= data.series[series].points.size())
        return {};
    const ChartSeries &s = data.series[series];
    const ChartPoint &p = s.points[step];
    const QString where =
        s.name + QStringLiteral(", ") + (step < data.steps.size() ? data.steps[step] : QString());
    if (!HasValue(p))
        return where + QStringLiteral(": no reading");
    QString text =
        where + QStringLiteral(": ") + (IsStepChart(data) ? ValueText(data, p.y) : UvText(p));
    if (!p.reading.isEmpty())
        text += QStringLiteral(" · ") + p.reading;
    return text;
}
