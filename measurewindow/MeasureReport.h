#pragma once

// The one-page PDF report of a measurement: what was measured how (signal, meter, target), the
// summary, and the charts, drawn by the same painter as on the screen.
#include "measurewindow/MeasureCharts.h"

#include <QString>
#include <QStringList>

class QPainter;

struct MeasureReport {
    QString title;
    QStringList setup;   // "Signal: …", "Meter: …", "Target: …"
    QStringList summary; // ResultSummaryLines
    MeasureChartSet charts;
    bool logLuminance = false;
};

// Paints the report onto a page of `size` device pixels at `dpi`; the PDF and tests share it.
void PaintMeasureReport(QPainter &painter, const QSizeF &size, int dpi,
                        const MeasureReport &report);
// A4, portrait, into a new file beside `path` that replaces it only once written whole, so a
// failure keeps the previous report; false with the reason.
bool WriteMeasureReportPdf(const QString &path, const MeasureReport &report, QString *error);
