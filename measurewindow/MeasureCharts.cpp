#include "measurewindow/MeasureCharts.h"

#include <cmath>

namespace {

// "50 %", "2.7 %": the level on the axis, shorter than the patch's name.
QString LevelLabel(double percent) {
    const double rounded = std::round(percent * 10.0) / 10.0;
    const bool whole = std::fabs(rounded - std::round(rounded)) < 1e-9;
    return QString::number(rounded, 'f', whole ? 0 : 1) + QStringLiteral(" %");
}

QString Number(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("–");
}

} // namespace

QString ReadingText(const Reading &reading, const ReadingResult &result) {
    return QStringLiteral("%1: Y %2 cd/m², x %3 y %4, ΔE2000 %5")
        .arg(reading.patch, Number(result.Y, 3), Number(result.xy.x, 4), Number(result.xy.y, 4),
             Number(result.deltaE, 2));
}

MeasureChartSet BuildMeasureCharts(const QVector<Patch> &planned, const QVector<Reading> &readings,
                                   const Results &results, HdmiRange range) {
    const int measured = std::min(readings.size(), results.rows.size());

    ChartSteps grey;
    QVector<double> luminance, targetLuminance, gamma, targetGamma, red, green, blue;
    QStringList greyTexts;
    ChartSteps all;
    QVector<double> allDeltaE, greyDeltaE;
    QStringList allTexts;
    QVector<QPointF> measuredXy, targetXy;
    for (int i = 0; i < planned.size(); ++i) {
        const Patch &patch = planned[i];
        const Rgb level = PatchPercent(patch, range);
        const bool read = i < measured;
        const ReadingResult *row = read ? &results.rows[i] : nullptr;
        const QString text = read ? ReadingText(readings[i], *row) : QString();

        all.labels << patch.name;
        all.signal << (planned.size() > 1 ? 100.0 * i / (planned.size() - 1) : 100.0);
        allDeltaE << (read ? row->deltaE : kNoReading);
        allTexts << text;
        measuredXy << (read ? QPointF(row->xy.x, row->xy.y) : QPointF(kNoReading, kNoReading));
        if (read) {
            const Xy t = ToXy(row->targetXyz);
            targetXy << QPointF(t.x, t.y);
        } else {
            targetXy << QPointF(kNoReading, kNoReading);
        }

        // The white read first for a series without one would stretch the grey charts of a
        // near-black series to 100 %; it is judged in the table and the chromaticity chart.
        if (!IsGray(patch) || IsReferenceWhite(patch))
            continue;
        grey.labels << LevelLabel(level.r);
        greyDeltaE << (read ? row->deltaE : kNoReading);
        grey.signal << level.r;
        greyTexts << text;
        luminance << (read ? row->Y : kNoReading);
        targetLuminance << (read ? row->targetY : kNoReading);
        gamma << (read ? row->gamma : kNoReading);
        // The target's curve is known before the step is read only for a pure power law; the
        // others depend on the measured white and black, so it waits for the reading too.
        targetGamma << (read ? row->targetGamma : kNoReading);
        red << (read ? row->balance.r : kNoReading);
        green << (read ? row->balance.g : kNoReading);
        blue << (read ? row->balance.b : kNoReading);
    }

    MeasureChartSet set;
    set.luminance = LuminanceChartData(grey, luminance, targetLuminance, greyTexts);
    set.gamma = GammaChartData(grey, gamma, targetGamma, greyTexts);
    set.balance = RgbBalanceChartData(grey, red, green, blue, greyTexts);
    // A series of greys keeps its levels on the axis; any other spaces its patches evenly.
    bool allGrey = !planned.isEmpty();
    for (const Patch &p : planned)
        allGrey = allGrey && IsGray(p);
    set.deltaE = allGrey ? DeltaEChartData(grey, greyDeltaE, greyTexts)
                         : DeltaEChartData(all, allDeltaE, allTexts);
    if (!allGrey) {
        set.deltaE.xTitle = QStringLiteral("Patch");
        set.deltaE.xUnit.clear();
    }
    set.chromaticity = ChromaticityChartData(all.labels, measuredXy, targetXy, allTexts);
    return set;
}
