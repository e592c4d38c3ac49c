#pragma once

#include "measure/Colour.h"
#include "measure/DisplayModel.h"
#include "measure/Series.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// What a measurement keeps of each patch: the raw reading. Everything else is computed from it
// by ComputeResults, so a run can be judged again against another target.
struct Reading {
    QString patch;
    Rgb percent; // the level as it went out (PatchPercent)
    Codes codes;
    Xyz xyz; // cd/m², as the meter gave it
    QDateTime time;
    QVector<qint64> words; // the traffic log's sequence numbers of the words that showed it
};

// What readings are judged against: an EOTF on the target's primaries and white.
struct Target {
    Eotf eotf = Eotf::Bt1886;
    double gamma = 2.4;
    Primaries primaries = Rec709Primaries();
};

struct TargetParse {
    bool ok = false;
    Target target;
    QString error;
};
// "bt1886" (2.4), "bt1886:X", "gamma:X", "srgb", any letter case; X from 1 to 4.
TargetParse ParseTarget(const QString &text);
// Parses back: "bt1886", "gamma:2.2", "srgb" (a non-default BT.1886 exponent as "bt1886:X").
QString TargetText(const Target &target);

// The target luminance in cd/m² of a normalised signal with the measured white and black: BT.1886
// with that black, a power gamma and sRGB scaled between them.
double TargetLuminance(const Target &target, double signal, double white, double black);
// The target's colour for a stimulus in percent: the ideal display of the target.
Xyz TargetXyz(const Target &target, const Rgb &percent, double white, double black);
// log(Y / Y white) / log(signal): the gamma of one step. NaN at 0, at 1 and without light.
double StepGamma(double yNormalised, double signal);

struct ReadingResult {
    double Y = 0;
    Xy xy;
    Uv uv;
    double cct = 0; // Robertson
    double duv = 0;
    Rgb balance;       // percent, against the target's white
    bool gray = false; // the gamma and luminance columns apply
    double signal = 0; // the grey level 0..1 of a grey step
    double targetY = 0;
    double gamma = 0;       // this step's, NaN outside 0 < signal < 1
    double targetGamma = 0; // the target's own at this step
    Xyz targetXyz;
    double deltaE = 0; // CIEDE2000 against targetXyz
};

struct ResultSummary {
    int readings = 0;
    double averageDeltaE = 0;
    double maxDeltaE = 0;
    QString worstPatch;
    double averageGamma = 0;       // of the grey steps between black and white; NaN without
    double averageTargetGamma = 0; // the target's over the same steps
    double whiteCct = 0;
    double white = 0; // cd/m²
    double black = 0;
    double contrast = 0;
    bool whiteMeasured = false; // false: estimated from the brightest grey through the target
    bool blackMeasured = false; // false: taken as 0
};

struct Results {
    QVector<ReadingResult> rows; // one per reading, same order
    ResultSummary summary;
};

// The white and black to judge against when the series has none of its own (e.g. from an earlier
// grey scale); NaN: from the readings.
struct Reference {
    double white = qQNaN();
    double black = qQNaN();
};

// ΔE2000 convention: the reading and its target both become Lab against the target's white at the
// measured white's luminance, so a white-point error shows in white itself and a luminance error
// in every step (absolute, not relative, colorimetry).
Results ComputeResults(const QVector<Reading> &readings, const Target &target,
                       const Reference &reference = {});

// `results` (of `readings` before readings[row] was added at the end or replaced) brought up to
// date against the same target and reference, equal to ComputeResults: only that row is computed
// again unless the white or black the rows are judged against moved. True when one row sufficed.
bool UpdateResults(Results *results, const QVector<Reading> &readings, int row,
                   const Target &target, const Reference &reference = {});
// A figure with that many decimals, the sign always shown except for a figure that rounds to
// zero ("+0.0031", "0.0000", never "-0.0000"); "-" for one that could not be computed.
QString SignedFigure(double v, int decimals);
// The same without a forced sign: "-0.0000" becomes "0.0000".
QString Figure(double v, int decimals);

// The summary as the tool prints it and the window shows it, one line each: ΔE2000, gamma,
// white, black and contrast; what a series did not measure is said so, never shown as 0, and no
// figure reads "-0.00".
QStringList ResultSummaryLines(const ResultSummary &summary);
// The lines of ResultSummaryLines one by one, for a summary that puts more between them.
QString DeltaESummaryLine(const ResultSummary &summary);
QString GammaSummaryLine(const ResultSummary &summary);
QString WhiteSummaryLine(const ResultSummary &summary);
QString BlackSummaryLine(const ResultSummary &summary);
