#include "measurewindow/MeasureReport.h"

#include "measureview/ChartPainter.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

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
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Made in memory first: the PDF writer does not look at what its writes return, so a short
    // write to the file would pass unnoticed. The page is small.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(300);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("HXT-2416 Desktop"));
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("the PDF could not be started"));
        PaintMeasureReport(painter, QSizeF(writer.width(), writer.height()), writer.resolution(),
                           report);
        if (!painter.end())
            return fail(QStringLiteral("the PDF could not be finished"));
    }
    const QByteArray &bytes = pdf.data();
    if (bytes.isEmpty())
        return fail(QStringLiteral("nothing was written"));
    // Written beside the old report and put in its place only when whole: a full disk leaves
    // the old one as it was. QSaveFile's commit() renames the file even when writing its
    // buffered end failed: flushed and checked first.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError) {
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the disk took only part of the report");
        file.cancelWriting();
        return fail(why);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
