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
// A4, portrait; false with the reason when the file cannot be written.
bool WriteMeasureReportPdf(const QString &path, const MeasureReport &report, QString *error);
