#pragma once

// The measurement's charts from its readings and their results: what the window shows, the
// PNG export and the report draw. The planned patches give the steps, so a run fills its charts
// step by step and the steps not yet read stay empty.
#include "measure/MeasureFile.h"
#include "measure/Results.h"
#include "measureview/ChartData.h"

#include <QVector>

struct MeasureChartSet {
    ChartData luminance;
    ChartData gamma;
    ChartData balance;
    ChartData deltaE;
    ChartData chromaticity;

    QVector<const ChartData *> all() const {
        return {&luminance, &gamma, &balance, &deltaE, &chromaticity};
    }
};

// `readings[i]` and `results.rows[i]` belong to `planned[i]` (the loop measures in order); a
// shorter list leaves the later steps without a reading. Luminance, gamma and balance follow
// the grey steps; ΔE2000 and the diagram every patch.
MeasureChartSet BuildMeasureCharts(const QVector<Patch> &planned, const QVector<Reading> &readings,
                                   const Results &results, HdmiRange range);

// The text a point shows on hover and selection: the patch and its reading.
QString ReadingText(const Reading &reading, const ReadingResult &result);
