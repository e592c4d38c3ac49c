#pragma once

// Stateless rules of the charts: axis ranges and ticks, how values read, the accessible
// description and the text of one point.
#include "measureview/ChartData.h"

#include <QString>
#include <QVector>

struct AxisRange {
    double lo = 0;
    double hi = 1;
    bool log = false;
};

// Ticks at 1, 2, 2.5 or 5 × 10^n covering [lo, hi] with at most `maxTicks` of them; the range
// comes back widened to the outer ticks. A range with no width is widened around its value.
QVector<double> NiceTicks(double lo, double hi, int maxTicks, AxisRange *range = nullptr);
// Ticks of a log axis from `lo` to `hi` (both positive): decades, with 2 and 5 between them
// when few decades fit, or every other decade when too many.
QVector<double> LogTicks(double lo, double hi, int maxTicks);

// The value as the chart's texts show it (decimals < 0: three significant digits).
QString FormatValue(double value, int decimals);
// A value with the chart's unit: "21.4 cd/m²", "101.2 %", "2.31".
QString ValueText(const ChartData &data, double value);

// What the y axis spans (log: only the positive values count; none gives one decade).
AxisRange ValueRange(const ChartData &data, bool log);
// What the x axis spans: the steps' levels, or the u′ range of the diagram.
AxisRange StepRange(const ChartData &data);

// The chart's figures for a screen reader: "Gamma per step: 10 % 2.31 (target 2.40), ...".
QString DescribeChart(const ChartData &data);
// One point as hover and selection show it: "Measured, 50 %: 2.31 · Y 21.4 cd/m² ...".
QString PointText(const ChartData &data, int series, int step);
// True when the value is drawn on a log axis (a black reading of 0 or below is not).
inline bool ShownOnLog(double value) {
    return value > 0;
}
