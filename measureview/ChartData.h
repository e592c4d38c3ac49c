#pragma once

// The plain data a measurement chart shows: steps, series of values per step, target curves and
// reference lines, and per point the meter reading it stands for. No widgets: the measurement
// window builds these from its results, the report draws the same data.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

enum class ChartKind { Luminance, Gamma, RgbBalance, DeltaE, Chromaticity };

enum class SeriesRole { Measured, Target };

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

struct ChartPoint {
    double x = 0;          // step charts: the step's signal level in %; the u′v′ diagram: u′
    double y = kNoReading; // not finite: no reading at this step (yet)
    QString reading;       // the reading it stands for, shown on hover and selection
};

struct ChartSeries {
    QString name;
    QColor color; // invalid: the text colour, so that it shows on light and dark themes
    SeriesRole role = SeriesRole::Measured;
    QVector<ChartPoint> points; // one per step, in step order
};

// A horizontal line across the plot (ΔE2000 1 and 3, 100 % balance); an empty label draws none.
struct ReferenceLine {
    double value = 0;
    QString label;
};

struct ChartData {
    ChartKind kind = ChartKind::Gamma;
    QString title;  // also the chart's accessible name
    QString xTitle; // axis titles
    QString yTitle;
    QString xUnit;     // after the x axis's tick values: "%"
    QString unit;      // after values in texts: "cd/m²", "%"; empty for plain numbers
    int decimals = 2;  // negative: three significant digits (luminance spans decades)
    QStringList steps; // one label per step: "50 %", "White"
    QVector<ChartSeries> series;
    QVector<ReferenceLine> references;

    // True when at least one measured point has a value.
    bool hasReadings() const;
};

// The signal levels of a series: a label and a level in % per step.
struct ChartSteps {
    QStringList labels;
    QVector<double> signal;
};

// `count` evenly spaced gray levels from 0 % to 100 % ("0 %", "5 %", ..., "100 %").
ChartSteps GrayscaleSteps(int count);

// Builders for each chart. A measured vector shorter than the steps leaves the later steps
// without a reading (a run fills them as it goes); `readings` holds one text per step.
ChartData LuminanceChartData(const ChartSteps &steps, const QVector<double> &measured,
                             const QVector<double> &target, const QStringList &readings = {});
ChartData GammaChartData(const ChartSteps &steps, const QVector<double> &measured,
                         const QVector<double> &target, const QStringList &readings = {});
// Red, green and blue in % of their share at the white point's chromaticity.
ChartData RgbBalanceChartData(const ChartSteps &steps, const QVector<double> &red,
                              const QVector<double> &green, const QVector<double> &blue,
                              const QStringList &readings = {});
ChartData DeltaEChartData(const ChartSteps &steps, const QVector<double> &deltaE,
                          const QStringList &readings = {});
// Points given as CIE 1931 xy (what meters report); the chart holds them as u′v′.
ChartData ChromaticityChartData(const QStringList &labels, const QVector<QPointF> &measuredXy,
                                const QVector<QPointF> &targetXy, const QStringList &readings = {});

// CIE 1976 u′v′ of a CIE 1931 xy chromaticity; NaN for a point with no sensible conversion.
QPointF UvFromXy(QPointF xy);

// The colours the charts draw with, also for legends elsewhere.
QColor DeltaEColor(double deltaE);
