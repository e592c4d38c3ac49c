// The measurement charts: what they say to a screen reader, their table, where points are drawn
// and found again, keyboard selection, readings a log axis cannot show, and labels that stay
// inside the chart and apart at every size.
#include "support/ChartFixtures.h"

#include "measureview/ChartData.h"
#include "measureview/ChartPainter.h"
#include "measureview/ChartRules.h"
#include "measureview/ChartTableModel.h"
#include "measureview/ChartWidget.h"
#include "measureview/CieData.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

using namespace chartfixtures;

Q_DECLARE_METATYPE(ChartData)

namespace {

ChartSteps Steps(const QStringList &labels, const QVector<double> &signal) {
    return ChartSteps{labels, signal};
}

QString KindName(ChartKind kind) {
    switch (kind) {
    case ChartKind::Luminance:
        return QStringLiteral("luminance");
    case ChartKind::Gamma:
        return QStringLiteral("gamma");
    case ChartKind::RgbBalance:
        return QStringLiteral("rgb balance");
    case ChartKind::DeltaE:
        return QStringLiteral("delta e");
    case ChartKind::Chromaticity:
        return QStringLiteral("u'v'");
    }
    return {};
}

// Darkest pixel's lightness inside `rect`: text drawn there makes it dark.
int Darkest(const QImage &image, const QRectF &rect) {
    int darkest = 255;
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

bool InsidePolygon(const QVector<QPointF> &polygon, QPointF p) {
    return QPolygonF(polygon).containsPoint(p, Qt::OddEvenFill);
}

} // namespace

class TstCharts : public QObject {
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
    void descriptionFollowsData();
    void tableEqualsData_data();
    void tableEqualsData();
    void hitTestFindsDrawnPoints_data();
    void hitTestFindsDrawnPoints();
    void clickSelectsAndFocuses();
    void keyboardMovesSelection_data();
    void keyboardMovesSelection();
    void selectionSurvivesNewReadings();
    void logScaleHandlesBlack_data();
    void logScaleHandlesBlack();
    void emptyChartSaysNoReadings_data();
    void emptyChartSaysNoReadings();
    void labelsInsideAndApart_data();
    void labelsInsideAndApart();
    void valueRange_data();
    void valueRange();
    void ticks_data();
    void ticks();
    void logTicks_data();
    void logTicks();
    void formatValue_data();
    void formatValue();
    void chromaticity();
    void savePng();
    void paintsIntoPdf();
    void saveScreenshots();
};

void TstCharts::describe_data() {
    QTest::addColumn<ChartData>("data");
    QTest::addColumn<QString>("text");
    const ChartSteps three = Steps({"10 %", "20 %", "30 %"}, {10, 20, 30});
    QTest::newRow("gamma, a step not read yet")
        << GammaChartData(three, {2.314, 2.35}, {2.4, 2.4, 2.4})
        << "Gamma per step: 10 % 2.31 (target 2.40), 20 % 2.35 (target 2.40), 30 % no reading "
           "(target 2.40)";
    QTest::newRow("luminance spans decades")
        << LuminanceChartData(Steps({"0 %", "100 %"}, {0, 100}), {0.0512, 101.3}, {0.05, 100})
        << "Luminance: 0 % 0.0512 cd/m² (target 0.0500 cd/m²), 100 % 101 cd/m² (target 100 "
           "cd/m²)";
    QTest::newRow("rgb balance names each colour")
        << RgbBalanceChartData(Steps({"50 %", "100 %"}, {50, 100}), {101.24, 99}, {99.5, 100},
                               {98, 100.04})
        << "RGB balance per step: 50 % R 101.2 %, G 99.5 %, B 98.0 %; 100 % R 99.0 %, G "
           "100.0 %, B 100.0 %";
    QTest::newRow("delta e with its average and maximum")
        << DeltaEChartData(Steps({"0 %", "50 %", "100 %"}, {0, 50, 100}), {0.42, 2.5, 1.3})
        << "ΔE2000 per step: 0 % 0.42, 50 % 2.50, 100 % 1.30; average 1.41, maximum 2.50";
    QTest::newRow("delta e average skips steps not read")
        << DeltaEChartData(Steps({"0 %", "50 %", "100 %"}, {0, 50, 100}), {1.0, kNoReading, 3.0})
        << "ΔE2000 per step: 0 % 1.00, 50 % no reading, 100 % 3.00; average 2.00, maximum 3.00";
    QTest::newRow("diagram in u'v'")
        << ChromaticityChartData({"White"}, {{0.3127, 0.3290}}, {{0.3127, 0.3290}})
        << "CIE 1976 u′v′ diagram: White u′ 0.1978 v′ 0.4683 (target u′ 0.1978 v′ 0.4683)";
    QTest::newRow("nothing read") << GammaChartData(three, {}, {2.4, 2.4, 2.4})
                                  << "Gamma per step: no readings";
    QTest::newRow("only a target is no reading")
        << ChromaticityChartData({"White"}, {}, {{0.3127, 0.3290}})
        << "CIE 1976 u′v′ diagram: no readings";
}

void TstCharts::describe() {
    QFETCH(ChartData, data);
    QFETCH(QString, text);
    QCOMPARE(DescribeChart(data), text);
    ChartWidget w;
    w.setChartData(data);
    QCOMPARE(w.accessibleName(), data.title);
    QCOMPARE(w.accessibleDescription(), text);
}

void TstCharts::descriptionFollowsData() {
    const ChartSteps steps = Steps({"10 %", "20 %"}, {10, 20});
    ChartWidget w;
    w.setChartData(GammaChartData(steps, {2.31}, {2.4, 2.4}));
    QVERIFY(w.accessibleDescription().contains("20 % no reading"));
    w.setChartData(GammaChartData(steps, {2.31, 2.36}, {2.4, 2.4}));
    QVERIFY2(w.accessibleDescription().contains("20 % 2.36 (target 2.40)"),
             qPrintable(w.accessibleDescription()));
    QCOMPARE(w.tableModel()->index(1, 1).data().toString(), QStringLiteral("2.36"));
    // A selected point is announced first, then the figures.
    w.setSelection(0, 1);
    QVERIFY(
        w.accessibleDescription().startsWith("Selected: Measured, 20 %: 2.36. Gamma per step:"));
}

void TstCharts::tableEqualsData_data() {
    QTest::addColumn<ChartData>("data");
    for (ChartKind kind : AllKinds())
        QTest::newRow(qPrintable(KindName(kind))) << Chart(kind, MakeGrayscale(21));
    Grayscale partial = MakeGrayscale(11);
    partial.luminance.resize(4); // a run that has read four steps
    QTest::newRow("luminance, part read") << Chart(ChartKind::Luminance, partial);
}

void TstCharts::tableEqualsData() {
    QFETCH(ChartData, data);
    ChartTableModel model;
    model.setChartData(data);
    const bool diagram = data.kind == ChartKind::Chromaticity;
    const int per = diagram ? 2 : 1;
    QCOMPARE(model.rowCount(), data.steps.size());
    QCOMPARE(model.columnCount(), 1 + data.series.size() * per);
    for (int row = 0; row < data.steps.size(); ++row) {
        QCOMPARE(model.index(row, 0).data().toString(), data.steps[row]);
        for (int s = 0; s < data.series.size(); ++s) {
            const ChartPoint &p = data.series[s].points[row];
            for (int c = 0; c < per; ++c) {
                const QModelIndex index = model.index(row, 1 + s * per + c);
                const double want = diagram && c == 0 ? p.x : p.y;
                const double got = index.data(ChartTableModel::ValueRole).toDouble();
                QVERIFY2(
                    std::isfinite(want) ? got == want : std::isnan(got),
                    qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(index.column())));
                QCOMPARE(index.data().toString(),
                         std::isfinite(want) ? FormatValue(want, data.decimals) : QString());
                QCOMPARE(index.data(Qt::AccessibleTextRole).toString(),
                         std::isfinite(want) ? ValueText(data, want)
                                             : QStringLiteral("no reading"));
            }
        }
    }
    const QString header = model.headerData(1, Qt::Horizontal).toString();
    QVERIFY2(header.startsWith(data.series[0].name), qPrintable(header));
}

void TstCharts::hitTestFindsDrawnPoints_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("log");
    QTest::addColumn<QSize>("size");
    for (ChartKind kind : AllKinds())
        for (QSize size : {kChartMinimumSize, QSize(1000, 700)})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3")
                                         .arg(KindName(kind))
                                         .arg(size.width())
                                         .arg(size.height())))
                << int(kind) << false << size;
    QTest::newRow("luminance log") << int(ChartKind::Luminance) << true << QSize(700, 450);
}

void TstCharts::hitTestFindsDrawnPoints() {
    QFETCH(int, kind);
    QFETCH(bool, log);
    QFETCH(QSize, size);
    ChartWidget w;
    w.setChartData(Chart(ChartKind(kind), MakeGrayscale(11)));
    w.setLogScale(log);
    w.resize(size);
    const ChartData &data = w.chartData();
    int found = 0;
    for (int s = 0; s < data.series.size(); ++s) {
        for (int i = 0; i < data.series[s].points.size(); ++i) {
            const std::optional<QPointF> at = PointPosition(data, w.chartLayout(), s, i);
            if (!at)
                continue;
            QVERIFY(w.chartLayout().plot.adjusted(-1, -1, 1, 1).contains(*at));
            const std::optional<ChartHit> hit = w.pointAt(*at);
            QVERIFY2(hit, qPrintable(QStringLiteral("series %1 step %2").arg(s).arg(i)));
            // Target and reading can be drawn on the same spot (the 0 % and 100 % steps):
            // whichever is found must be drawn there.
            const std::optional<QPointF> there =
                PointPosition(data, w.chartLayout(), hit->series, hit->step);
            QVERIFY(there);
            QVERIFY2(QLineF(*there, *at).length() < 0.5,
                     qPrintable(QStringLiteral("series %1 step %2 found %3/%4")
                                    .arg(s)
                                    .arg(i)
                                    .arg(hit->series)
                                    .arg(hit->step)));
            found += hit->series == s && hit->step == i;
        }
    }
    QVERIFY2(found >= 8, qPrintable(QString::number(found)));
    // Away from every point, nothing.
    QVERIFY(!w.pointAt(QPointF(2, 2)));
}

void TstCharts::clickSelectsAndFocuses() {
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    auto *other = new ChartWidget;
    auto *chart = new ChartWidget;
    layout->addWidget(other);
    layout->addWidget(chart);
    ChartWidget &w = *chart;
    w.setChartData(Chart(ChartKind::Gamma, MakeGrayscale(11)));
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QApplication::setActiveWindow(&top);
    other->setFocus();
    QSignalSpy shown(&w, &ChartWidget::pointShown);
    const QPointF at = *PointPosition(w.chartData(), w.chartLayout(), 0, 3);
    QTest::mouseClick(&w, Qt::LeftButton, {}, at.toPoint());
    QCOMPARE(w.selectedSeries(), 0);
    QCOMPARE(w.selectedStep(), 3);
    QVERIFY(w.hasFocus());
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().at(0).toString(), w.selectedText());
    QVERIFY2(w.selectedText().startsWith("Measured, 30 %: 2.3"), qPrintable(w.selectedText()));
    // The reading it stands for is part of what is shown.
    QVERIFY(w.selectedText().contains("cd/m²"));
    // The info line under the plot shows it too.
    bool inInfo = false;
    for (const ChartLabel &l : w.chartLayout().labels)
        inInfo = inInfo || (l.role == ChartLabel::Info && l.text == w.selectedText());
    QVERIFY(inInfo);
}

void TstCharts::keyboardMovesSelection_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("step");
    QTest::newRow("first key picks the first reading") << QList<int>{Qt::Key_Right} << 0 << 0;
    QTest::newRow("right moves on")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << 0 << 2;
    QTest::newRow("end, then right stays on the last")
        << QList<int>{Qt::Key_End, Qt::Key_Right} << 0 << 4;
    QTest::newRow("left stops at the first")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left} << 0 << 0;
    QTest::newRow("down goes to the target at the same step")
        << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Down} << 1 << 1;
    QTest::newRow("up wraps round") << QList<int>{Qt::Key_Right, Qt::Key_Up} << 1 << 0;
    QTest::newRow("home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 0;
    QTest::newRow("escape clears") << QList<int>{Qt::Key_Right, Qt::Key_Escape} << -1 << -1;
    QTest::newRow("other keys select nothing") << QList<int>{Qt::Key_A} << -1 << -1;
}

void TstCharts::keyboardMovesSelection() {
    QFETCH(QList<int>, keys);
    QFETCH(int, series);
    QFETCH(int, step);
    ChartWidget w;
    QCOMPARE(w.focusPolicy(), Qt::StrongFocus);
    w.setChartData(Chart(ChartKind::Luminance, MakeGrayscale(5)));
    for (int key : keys)
        QTest::keyClick(&w, Qt::Key(key));
    QCOMPARE(w.selectedSeries(), series);
    QCOMPARE(w.selectedStep(), step);
    QCOMPARE(w.selectedText(), PointText(w.chartData(), series, step));
}

void TstCharts::selectionSurvivesNewReadings() {
    Grayscale g = MakeGrayscale(11);
    Grayscale partial = g;
    partial.gamma.resize(3);
    ChartWidget w;
    w.setChartData(Chart(ChartKind::Gamma, partial));
    w.setSelection(0, 4);
    QCOMPARE(w.selectedText(), QStringLiteral("Measured, 40 %: no reading"));
    // The step is read while selected: what is shown follows.
    QSignalSpy shown(&w, &ChartWidget::pointShown);
    w.setChartData(Chart(ChartKind::Gamma, g));
    QCOMPARE(w.selectedStep(), 4);
    QVERIFY(w.selectedText().startsWith("Measured, 40 %: 2.3"));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.last().at(0).toString(), w.selectedText());
    // A new series with fewer steps has no such point.
    w.setChartData(Chart(ChartKind::Gamma, MakeGrayscale(2)));
    QCOMPARE(w.selectedStep(), -1);
    QVERIFY(w.selectedText().isEmpty());
}

void TstCharts::logScaleHandlesBlack_data() {
    QTest::addColumn<QVector<double>>("measured");
    QTest::addColumn<QVector<double>>("target");
    QTest::newRow("black reads zero")
        << QVector<double>{0.0, 1.2, 20.0, 100.0} << QVector<double>{0.05, 1.0, 21.0, 100.0};
    QTest::newRow("black reads below zero")
        << QVector<double>{-0.003, 1.2, 20.0, 100.0} << QVector<double>{0.05, 1.0, 21.0, 100.0};
    QTest::newRow("every reading zero or below")
        << QVector<double>{-0.01, 0.0, -0.2, 0.0} << QVector<double>{0.0, 0.0, 0.0, 0.0};
    QTest::newRow("not a number and infinity")
        << QVector<double>{std::nan(""), HUGE_VAL, -HUGE_VAL, 50.0}
        << QVector<double>{0.05, 1.0, 21.0, 100.0};
    QTest::newRow("one value") << QVector<double>{5.0, 5.0, 5.0, 5.0} << QVector<double>{};
}

void TstCharts::logScaleHandlesBlack() {
    QFETCH(QVector<double>, measured);
    QFETCH(QVector<double>, target);
    const ChartData data = LuminanceChartData(
        Steps({"0 %", "10 %", "50 %", "100 %"}, {0, 10, 50, 100}), measured, target);
    ChartView view;
    view.logScale = true;
    const ChartLayout layout =
        LayoutChart(data, view, QRectF(QPointF(0, 0), QSizeF(kChartMinimumSize)), QFont());
    QVERIFY(layout.y.log);
    QVERIFY(layout.y.lo > 0 && layout.y.hi > layout.y.lo && std::isfinite(layout.y.hi));
    QVERIFY(!layout.yTicks.isEmpty());
    for (double t : layout.yTicks)
        QVERIFY(t > 0 && std::isfinite(t));
    static const QRegularExpression notANumber(QStringLiteral("\\b(nan|inf)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (const ChartLabel &l : layout.labels)
        QVERIFY2(!l.text.contains(notANumber), qPrintable(l.text));
    // Every reading is somewhere finite in the plot: the ones at or below zero on its floor.
    for (int s = 0; s < data.series.size(); ++s)
        for (int i = 0; i < data.series[s].points.size(); ++i) {
            const double v = data.series[s].points[i].y;
            const QPointF at = layout.map(data.series[s].points[i].x, v);
            QVERIFY(std::isfinite(at.x()) && std::isfinite(at.y()));
            QVERIFY(layout.plot.adjusted(-0.01, -0.01, 0.01, 0.01).contains(at));
            if (std::isfinite(v) && v <= 0)
                QCOMPARE(at.y(), layout.plot.bottom());
        }
    // Painting it works and draws the chart.
    const QImage image = RenderChart(data, kChartMinimumSize, 1.0, true);
    QVERIFY(Darkest(image, layout.plot) < 128);
}

void TstCharts::emptyChartSaysNoReadings_data() {
    QTest::addColumn<ChartData>("data");
    const ChartSteps steps = GrayscaleSteps(11);
    QTest::newRow("luminance") << LuminanceChartData(steps, {}, {});
    QTest::newRow("gamma, only the target") << GammaChartData(steps, {}, QVector<double>(11, 2.4));
    QTest::newRow("rgb balance") << RgbBalanceChartData(steps, {}, {}, {});
    QTest::newRow("delta e") << DeltaEChartData(steps, {});
    QTest::newRow("diagram") << ChromaticityChartData({"White"}, {}, {});
    QTest::newRow("no steps at all") << GammaChartData(ChartSteps{}, {}, {});
}

void TstCharts::emptyChartSaysNoReadings() {
    QFETCH(ChartData, data);
    ChartWidget w;
    w.setChartData(data);
    w.resize(kChartMinimumSize);
    std::optional<ChartLabel> empty;
    for (const ChartLabel &l : w.chartLayout().labels)
        if (l.role == ChartLabel::Empty)
            empty = l;
    QVERIFY(empty);
    QCOMPARE(empty->text, QStringLiteral("No readings"));
    QVERIFY(w.chartLayout().plot.contains(empty->rect));
    const QImage image = w.grab().toImage();
    QVERIFY(Darkest(image, empty->rect) < 128);
    // Keys select nothing, and nothing breaks.
    QTest::keyClick(&w, Qt::Key_Right);
    QVERIFY(w.selectedText().isEmpty() || w.selectedText().endsWith("no reading"));
}

void TstCharts::labelsInsideAndApart_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("infoLine");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pointSize");
    const QVector<QSize> sizes = {kChartMinimumSize, QSize(640, 420), QSize(1600, 1000),
                                  QSize(480, 900), QSize(1400, 320)};
    for (ChartKind kind : AllKinds())
        for (QSize size : sizes)
            for (bool info : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3%4")
                                             .arg(KindName(kind))
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(info ? " info" : "")))
                    << int(kind) << false << info << size << 0;
    for (QSize size : sizes)
        QTest::newRow(
            qPrintable(QStringLiteral("luminance log %1x%2").arg(size.width()).arg(size.height())))
            << int(ChartKind::Luminance) << true << true << size << 0;
    // Squeezed below its minimum by a layout that ignores it: still nothing off its place.
    QTest::newRow("u'v' squeezed")
        << int(ChartKind::Chromaticity) << false << true << QSize(480, 200) << 0;
    // A desktop set to large text, at the smallest size.
    for (ChartKind kind : AllKinds())
        QTest::newRow(qPrintable(KindName(kind) + " large text"))
            << int(kind) << (kind == ChartKind::Luminance) << true << kChartMinimumSize << 12;
}

void TstCharts::labelsInsideAndApart() {
    QFETCH(int, kind);
    QFETCH(bool, log);
    QFETCH(bool, infoLine);
    QFETCH(QSize, size);
    QFETCH(int, pointSize);
    ChartWidget w;
    if (pointSize > 0) {
        QFont font = w.font();
        font.setPointSize(pointSize);
        w.setFont(font);
    }
    w.setChartData(Chart(ChartKind(kind), MakeGrayscale(21)));
    w.setSelection(0, 10); // the longest info line there is
    ChartView view;
    view.logScale = log;
    view.infoLine = infoLine;
    view.series = 0;
    view.step = 10;
    const QRectF bounds(QPointF(0, 0), QSizeF(size));
    const ChartLayout layout = LayoutChart(w.chartData(), view, bounds, w.font());
    QVERIFY(bounds.contains(layout.plot));
    if (size.height() >= kChartMinimumSize.height())
        QVERIFY(layout.plot.width() > 100 && layout.plot.height() > 80);
    int ticks = 0;
    for (int i = 0; i < layout.labels.size(); ++i) {
        const ChartLabel &a = layout.labels[i];
        ticks += a.role == ChartLabel::Tick;
        QVERIFY2(bounds.contains(a.rect), qPrintable(a.text));
        // Titles and tick labels come whole at every size; only the info line may shorten.
        if (a.role != ChartLabel::Info)
            QVERIFY2(!a.text.contains(QChar(0x2026)), qPrintable(a.text));
        for (int j = i + 1; j < layout.labels.size(); ++j)
            QVERIFY2(!a.rect.intersects(layout.labels[j].rect),
                     qPrintable(a.text + " / " + layout.labels[j].text));
        for (const LegendEntry &e : layout.legend)
            QVERIFY2(!a.rect.intersects(e.rect), qPrintable(a.text));
        // Nothing but the empty text sits over the plot.
        if (a.role != ChartLabel::Empty)
            QVERIFY2(!a.rect.intersects(layout.plot.adjusted(1, 1, -1, -1)), qPrintable(a.text));
    }
    for (const LegendEntry &e : layout.legend)
        QVERIFY(bounds.contains(e.rect));
    QVERIFY2(ticks >= 6, qPrintable(QString::number(ticks)));
    // Every tick stands where its value is: none beyond the axis, held at its edge.
    for (double t : layout.yTicks)
        QVERIFY2(t >= layout.y.lo - 1e-9 && t <= layout.y.hi + 1e-9,
                 qPrintable(QString::number(t)));
    for (double t : layout.xTicks)
        QVERIFY2(t >= layout.x.lo - 1e-9 && t <= layout.x.hi + 1e-9,
                 qPrintable(QString::number(t)));
    // The widget lays itself out the same way.
    if (infoLine && !log && size == kChartMinimumSize) {
        w.resize(size);
        QCOMPARE(w.chartLayout().plot, layout.plot);
    }
}

void TstCharts::valueRange_data() {
    QTest::addColumn<ChartData>("data");
    QTest::addColumn<bool>("log");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    const ChartSteps steps = Steps({"0 %", "50 %", "100 %"}, {0, 50, 100});
    QTest::newRow("luminance: black a hair below zero starts at zero")
        << LuminanceChartData(steps, {-0.003, 21, 100}, {0.05, 21, 100}) << false << 0.0 << 100.0;
    QTest::newRow("luminance: a real negative is shown")
        << LuminanceChartData(steps, {-5, 21, 100}, {}) << false << -5.0 << 100.0;
    QTest::newRow("luminance log: decades around the positive readings")
        << LuminanceChartData(steps, {0, 21, 100}, {0.05, 21, 101}) << true << 0.01 << 1000.0;
    QTest::newRow("gamma: nothing read") << GammaChartData(steps, {}, {}) << false << 1.8 << 2.8;
    QTest::newRow("gamma: at least half a unit around the readings")
        << GammaChartData(steps, {kNoReading, 2.3}, {kNoReading, 2.4}) << false << 2.1 << 2.6;
    QTest::newRow("rgb balance: at least 5 % either side")
        << RgbBalanceChartData(steps, {101}, {99}, {100.5}) << false << 95.0 << 105.0;
    QTest::newRow("rgb balance: wide enough for the furthest")
        << RgbBalanceChartData(steps, {120}, {99}, {100}) << false << 77.0 << 123.0;
    QTest::newRow("delta e: 1 and 3 always in view")
        << DeltaEChartData(steps, {0.2, 0.4}) << false << 0.0 << 4.0;
    QTest::newRow("delta e: room above the largest")
        << DeltaEChartData(steps, {0.2, 6.0}) << false << 0.0 << 6.6;
}

void TstCharts::valueRange() {
    QFETCH(ChartData, data);
    QFETCH(bool, log);
    QFETCH(double, lo);
    QFETCH(double, hi);
    const AxisRange range = ValueRange(data, log);
    QCOMPARE(range.log, log);
    QVERIFY2(std::fabs(range.lo - lo) < 1e-9 && std::fabs(range.hi - hi) < 1e-9,
             qPrintable(QStringLiteral("%1 to %2").arg(range.lo).arg(range.hi)));
}

void TstCharts::ticks_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QVector<double>>("ticks");
    QTest::newRow("percent") << 0.0 << 100.0 << 6 << QVector<double>{0, 20, 40, 60, 80, 100};
    QTest::newRow("widened to whole steps")
        << 1.93 << 2.61 << 8 << QVector<double>{1.9, 2.0, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7};
    QTest::newRow("quarter steps") << 0.0 << 1.0 << 5 << QVector<double>{0, 0.25, 0.5, 0.75, 1.0};
    QTest::newRow("no width") << 2.4 << 2.4 << 5 << QVector<double>{2.0, 2.2, 2.4, 2.6, 2.8};
    QTest::newRow("reversed") << 100.0 << 0.0 << 3 << QVector<double>{0, 50, 100};
    QTest::newRow("not a number") << std::nan("") << 5.0 << 3 << QVector<double>{0, 0.5, 1.0};
}

void TstCharts::ticks() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, maxTicks);
    QFETCH(QVector<double>, ticks);
    AxisRange range;
    const QVector<double> got = NiceTicks(lo, hi, maxTicks, &range);
    QCOMPARE(got.size(), ticks.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::fabs(got[i] - ticks[i]) < 1e-9, qPrintable(QString::number(got[i])));
    QCOMPARE(range.lo, got.first());
    QCOMPARE(range.hi, got.last());
}

void TstCharts::logTicks_data() {
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<int>("maxTicks");
    QTest::addColumn<QVector<double>>("ticks");
    QTest::newRow("decades") << 0.01 << 100.0 << 5 << QVector<double>{0.01, 0.1, 1, 10, 100};
    QTest::newRow("room for 2 and 5")
        << 1.0 << 100.0 << 8 << QVector<double>{1, 2, 5, 10, 20, 50, 100};
    QTest::newRow("every other decade")
        << 1e-4 << 1e4 << 5 << QVector<double>{1e-4, 1e-2, 1, 1e2, 1e4};
    QTest::newRow("zero floor refused") << 0.0 << 100.0 << 5 << QVector<double>{};
    QTest::newRow("below zero refused") << -1.0 << 100.0 << 5 << QVector<double>{};
}

void TstCharts::logTicks() {
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(int, maxTicks);
    QFETCH(QVector<double>, ticks);
    const QVector<double> got = LogTicks(lo, hi, maxTicks);
    QCOMPARE(got.size(), ticks.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::fabs(got[i] / ticks[i] - 1) < 1e-9, qPrintable(QString::number(got[i])));
}

void TstCharts::formatValue_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("fixed") << 2.314 << 2 << "2.31";
    QTest::newRow("black's deep decimals") << 0.000512 << -1 << "0.0005";
    QTest::newRow("three digits") << 21.44 << -1 << "21.4";
    QTest::newRow("no decimals past 100") << 101.3 << -1 << "101";
    QTest::newRow("zero") << 0.0 << -1 << "0";
    QTest::newRow("a tiny negative is no minus zero") << -0.0001 << 2 << "0.00";
    QTest::newRow("a real negative keeps its sign") << -0.003 << -1 << "-0.0030";
    QTest::newRow("no reading") << std::nan("") << 2 << "—";
}

void TstCharts::formatValue() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(FormatValue(value, decimals), text);
}

void TstCharts::chromaticity() {
    // D65 in u′v′, as published.
    const QPointF d65 = UvFromXy(D65Xy());
    QVERIFY(std::fabs(d65.x() - 0.1978) < 5e-5 && std::fabs(d65.y() - 0.4683) < 5e-5);
    // A black reading with no chromaticity has no point, rather than a NaN drawn.
    QVERIFY(std::isnan(UvFromXy(QPointF(0, -0.25)).x()));
    // The locus encloses every real colour: the Rec.709 primaries and white, in both diagrams.
    QVector<QPointF> uvLocus;
    for (const QPointF &xy : SpectralLocusXy())
        uvLocus << UvFromXy(xy);
    QCOMPARE(SpectralLocusXy().size(), 65);
    for (const QPointF &xy : Rec709PrimariesXy() + QVector<QPointF>{D65Xy()}) {
        QVERIFY(InsidePolygon(SpectralLocusXy(), xy));
        QVERIFY(InsidePolygon(uvLocus, UvFromXy(xy)));
    }
    // The locus is smooth: each wavelength's point lies near the middle of its neighbours' (a
    // mistyped value would stand out).
    for (int i = 1; i + 1 < uvLocus.size(); ++i)
        QVERIFY2(QLineF((uvLocus[i - 1] + uvLocus[i + 1]) / 2, uvLocus[i]).length() < 0.015,
                 qPrintable(QString::number(380 + 5 * i)));
    // The diagram keeps u′ and v′ at one scale.
    ChartWidget w;
    w.setChartData(Chart(ChartKind::Chromaticity, MakeGrayscale(3)));
    w.resize(900, 400);
    const ChartLayout &l = w.chartLayout();
    QVERIFY(std::fabs(l.plot.width() / (l.x.hi - l.x.lo) - l.plot.height() / (l.y.hi - l.y.lo)) <
            0.5);
}

void TstCharts::savePng() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChartWidget w;
    w.setChartData(Chart(ChartKind::Gamma, MakeGrayscale(21)));
    w.setSelection(0, 4);
    const QString path = dir.filePath("gamma.png");
    QString error;
    QVERIFY2(w.savePng(path, QSize(800, 500), 2.0, &error), qPrintable(error));
    const QImage image(path);
    QCOMPARE(image.size(), QSize(1600, 1000));
    // The export is the chart, not the widget's state: no hint line, no selection ring.
    QImage rendered = w.toImage(QSize(800, 500), 2.0).convertToFormat(image.format());
    rendered.setDevicePixelRatio(image.devicePixelRatio());
    QCOMPARE(image, rendered);
    QVERIFY(!w.savePng(dir.filePath("missing/folder/gamma.png"), QSize(800, 500), 1.0, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("missing/folder/gamma.png")));
    // Into any painter, e.g. a page: the same picture.
    QImage page(QSize(800, 500), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        QPalette white;
        white.setColor(QPalette::Base, Qt::white);
        white.setColor(QPalette::Text, Qt::black);
        w.setPalette(white);
        w.paintTo(p, QRectF(0, 0, 800, 500));
    }
    QCOMPARE(page, w.toImage(QSize(800, 500)));
}

void TstCharts::paintsIntoPdf() {
    // A report page has its own resolution: the layout must measure text on it, not on the
    // screen, or labels run into each other on paper.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    pdf.setResolution(1200);
    QPainter painter(&pdf);
    const QRectF bounds(0, 0, pdf.width(), pdf.height() / 2.0);
    const ChartData data = Chart(ChartKind::Luminance, MakeGrayscale(21));
    ChartView view;
    view.infoLine = false;
    const ChartLayout layout = LayoutChart(data, view, bounds, QFont(), &pdf);
    for (int i = 0; i < layout.labels.size(); ++i) {
        QVERIFY2(bounds.contains(layout.labels[i].rect), qPrintable(layout.labels[i].text));
        for (int j = i + 1; j < layout.labels.size(); ++j)
            QVERIFY(!layout.labels[i].rect.intersects(layout.labels[j].rect));
    }
    // Text a tenth of an inch high or so, not a screen pixel's worth of it.
    QVERIFY2(layout.lineHeight > 60 && layout.lineHeight < 400,
             qPrintable(QString::number(layout.lineHeight)));
    PaintChart(painter, bounds, data, view);
    painter.end();
    QVERIFY(out.data().startsWith("%PDF"));
    QVERIFY(out.data().size() > 2000);
}

void TstCharts::saveScreenshots() {
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("HXT_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    const Grayscale g = MakeGrayscale(21);
    QVector<QImage> shots;
    for (ChartKind kind : AllKinds()) {
        for (bool log : {false, true}) {
            if (log && kind != ChartKind::Luminance)
                continue;
            ChartWidget w;
            w.setChartData(Chart(kind, g));
            w.setLogScale(log);
            w.resize(kChartMinimumSize);
            w.setSelection(0, kind == ChartKind::Chromaticity ? 3 : 12);
            const QString name =
                KindName(kind).replace(' ', '-').replace('\'', QString()) + (log ? "-log" : "");
            QVERIFY(w.grab().save(dir + "/chart-" + name + "-min.png"));
            QVERIFY(w.savePng(dir + "/chart-" + name + ".png", QSize(720, 450), 1.0, nullptr));
            shots << w.toImage(QSize(640, 400));
            // The same on a dark desktop.
            QPalette dark;
            dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x26));
            dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
            dark.setColor(QPalette::Highlight, QColor(0x4a, 0x9a, 0xff));
            w.setPalette(dark);
            QVERIFY(w.grab().save(dir + "/chart-" + name + "-dark-min.png"));
        }
    }
    // One picture of all of them for the documentation: two columns.
    const int cols = 2, rows = (shots.size() + 1) / cols, gap = 8;
    QImage all(QSize((640 + gap) * cols + gap, (400 + gap) * rows + gap), QImage::Format_RGB32);
    all.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter p(&all);
    for (int i = 0; i < shots.size(); ++i)
        p.drawImage(QPoint(gap + (i % cols) * (640 + gap), gap + (i / cols) * (400 + gap)),
                    shots[i]);
    p.end();
    QVERIFY(all.save(dir + "/measure-charts.png"));
}

QTEST_MAIN(TstCharts)
#include "tst_charts.moc"
