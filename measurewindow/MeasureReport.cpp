#include "measurewindow/MeasureReport.h"

#include "measureview/ChartPainter.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

void PaintMeasureReport(QPainter &painter, const QSizeF &size, int dpi,
                        const MeasureReport &report) {
    const double margin = dpi * 0.5; // half an inch
    const QRectF page(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);

    // Point sizes: the painter's device resolution turns them into its own pixels.
    QFont titleFont;
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    QFont textFont;
    textFont.setPointSizeF(9);
    QFont chartFont;
    chartFont.setPointSizeF(7);

    double y = page.top();
    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont, painter.device());
    painter.drawText(QRectF(page.left(), y, page.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, report.title);
    y += titleMetrics.height() * 1.4;

    painter.setFont(textFont);
    const QFontMetricsF textMetrics(textFont, painter.device());
    const double line = textMetrics.lineSpacing();
    // Setup on the left, summary on the right: both are a few lines.
    const double column = page.width() / 2;
    double left = y, right = y;
    for (const QString &text : report.setup) {
        const QRectF box(page.left(), left, column - line, line * 3);
        const QRectF used = painter.boundingRect(box, Qt::TextWordWrap, text);
        painter.drawText(box, Qt::TextWordWrap, text);
        left += used.height();
    }
    for (const QString &text : report.summary) {
        const QRectF box(page.left() + column, right, column, line * 3);
        const QRectF used = painter.boundingRect(box, Qt::TextWordWrap, text);
        painter.drawText(box, Qt::TextWordWrap, text);
        right += used.height();
    }
    y = std::max(left, right) + line;

    // The five charts in a grid of two columns.
    const QVector<const ChartData *> charts = report.charts.all();
    const int rows = (charts.size() + 1) / 2;
    const double gap = line;
    const double cellWidth = (page.width() - gap) / 2;
    const double cellHeight = (page.bottom() - y - gap * (rows - 1)) / rows;
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    for (int i = 0; i < charts.size(); ++i) {
        const QRectF cell(page.left() + (i % 2) * (cellWidth + gap),
                          y + (i / 2) * (cellHeight + gap), cellWidth, cellHeight);
        ChartView view;
        view.infoLine = false;
        view.logScale = report.logLuminance && charts[i]->kind == ChartKind::Luminance;
        painter.save();
        PaintChart(painter, cell, *charts[i], view, chartFont, palette);
        painter.restore();
    }
}

bool WriteMeasureReportPdf(const QString &path, const MeasureReport &report, QString *error) {
    // QPdfWriter says nothing when it cannot open its file: find out first.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = probe.errorString();
        return false;
    }
    probe.close();
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(300);
    writer.setTitle(report.title);
    writer.setCreator(QStringLiteral("HXT-2416 Desktop"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("the PDF could not be started");
        return false;
    }
    PaintMeasureReport(painter, QSizeF(writer.width(), writer.height()), writer.resolution(),
                       report);
    painter.end();
    if (QFileInfo(path).size() == 0) {
        if (error)
            *error = QStringLiteral("nothing was written");
        return false;
    }
    return true;
}
