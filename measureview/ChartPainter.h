#pragma once

// Lays a chart out and paints it into any QPainter: the widget, a PNG export and a PDF report
// all draw through here, so they look the same and tests can check the layout without a window.
#include "measureview/ChartData.h"
#include "measureview/ChartRules.h"

#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSize>

#include <optional>

class QPainter;
class QPaintDevice;

// The smallest size at which every label still fits beside the others.
inline constexpr QSize kChartMinimumSize(480, 320);

// How a chart is shown, beside its data.
struct ChartView {
    bool logScale = false; // luminance only; the other charts ignore it
    int series = -1;       // the selected point, -1 for none
    int step = -1;
    int hoverSeries = -1; // the point under the mouse
    int hoverStep = -1;
    bool infoLine = true; // a line under the plot with the selected point's reading
    bool focused = false;
};

struct ChartLabel {
    enum Role { Title, Legend, AxisTitle, Tick, Reference, Info, Empty };
    Role role;
    QString text;
    QRectF rect; // the text's box, in the painter's coordinates
    bool vertical = false;
};

struct LegendEntry {
    enum Swatch { Line, DashedLine, Box, Dot, Ring, Cross };
    Swatch swatch;
    QColor color;
    QRectF rect;
};

struct ChartLayout {
    QRectF bounds;
    QRectF plot;
    AxisRange x;
    AxisRange y;
    QVector<double> xTicks;
    QVector<double> yTicks;
    QVector<ChartLabel> labels;
    QVector<LegendEntry> legend;
    double lineHeight = 0;

    // The position of a value in the plot; values off the axis are held at its edge (a log
    // axis holds zero and below at its floor). Finite for any input.
    QPointF map(double x, double y) const;
};

struct ChartHit {
    int series = -1;
    int step = -1;
};

ChartLayout LayoutChart(const ChartData &data, const ChartView &view, const QRectF &bounds,
                        const QFont &font, QPaintDevice *device = nullptr);
void PaintChart(QPainter &painter, const ChartData &data, const ChartView &view,
                const ChartLayout &layout, const QFont &font, const QPalette &palette);
// Lays out and paints into `bounds` of any painter (a PDF page, an image).
void PaintChart(QPainter &painter, const QRectF &bounds, const ChartData &data,
                const ChartView &view = {}, const QFont &font = QFont(),
                const QPalette &palette = QPalette());

// Where a point is drawn; none when it has no value. Bars: the middle of the bar's top.
std::optional<QPointF> PointPosition(const ChartData &data, const ChartLayout &layout, int series,
                                     int step);
// The point drawn at or nearest to `pos` within a few pixels; bars count over their whole area.
std::optional<ChartHit> HitTest(const ChartData &data, const ChartLayout &layout, QPointF pos);

// The chart as an image of `size` logical pixels (times `ratio` real ones), with no selection.
QImage RenderChart(const ChartData &data, QSize size, qreal ratio = 1.0, bool logScale = false,
                   const QFont &font = QFont());
// Writes RenderChart's image as PNG; false with the reason in `error` when it cannot.
bool SaveChartPng(const ChartData &data, const QString &path, QSize size, qreal ratio,
                  bool logScale, QString *error);
