#include "measure/Colour.h"
#include "measure/DisplayModel.h"
#include "measure/MeasureFile.h"
#include "measure/Results.h"
#include "measure/Series.h"
#include "measure/Ti3File.h"
// After the measurement headers on purpose: the window and the tool include both, and a name of
// ours must not hide one of the calibration link's.
#include "calibration/ResolveRules.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <sys/stat.h>

static_assert(sizeof(PatchCodes) == 3 * sizeof(int), "the calibration link's patch codes");

namespace {
// What a series reads on a display model, as the simulated meter would without noise or delay.
QVector<Reading> readSeries(const Series &series, const DisplayModel &display, HdmiRange sent) {
    QVector<Reading> readings;
    for (const Patch &p : series.patches) {
        Reading r;
        r.patch = p.name;
        r.codes = PatchCodesIn(p, sent);
        r.percent = PatchPercent(p, sent);
        r.xyz = DisplayXyz(display, r.codes.red, r.codes.green, r.codes.blue);
        readings << r;
    }
    return readings;
}

DisplayModel model(const QString &text) {
    const DisplayModelParse parsed = ParseDisplayModel(text);
    if (!parsed.ok)
        qFatal("display model %s: %s", qPrintable(text), qPrintable(parsed.error));
    return parsed.model;
}

Target target(const QString &text) {
    const TargetParse parsed = ParseTarget(text);
    if (!parsed.ok)
        qFatal("target %s: %s", qPrintable(text), qPrintable(parsed.error));
    return parsed.target;
}

Series series(const QString &name) {
    const SeriesLookup found = FindSeries(name);
    if (!found.ok)
        qFatal("series %s: %s", qPrintable(name), qPrintable(found.error));
    return found.series;
}
// The reading of the grey at `percent` (exactly a code in the standard range).
int grayAt(const QVector<Reading> &readings, double percent) {
    for (int i = 0; i < readings.size(); ++i) {
        const Rgb &p = readings.at(i).percent;
        if (std::abs(p.r - percent) < 1e-9 && p.g == p.r && p.b == p.r)
            return i;
    }
    return -1;
}

// The row of a .ti3 whose RGB is `rgb` in percent.
int ti3RowOf(const Ti3Table &table, const Rgb &rgb) {
    for (int i = 0; i < table.rows.size(); ++i)
        if (std::abs(table.number(i, QStringLiteral("RGB_R")) - rgb.r) < 1e-6 &&
            std::abs(table.number(i, QStringLiteral("RGB_G")) - rgb.g) < 1e-6 &&
            std::abs(table.number(i, QStringLiteral("RGB_B")) - rgb.b) < 1e-6)
            return i;
    return -1;
}

Xyz ti3Xyz(const Ti3Table &table, int row) {
    return {table.number(row, QStringLiteral("XYZ_X")), table.number(row, QStringLiteral("XYZ_Y")),
            table.number(row, QStringLiteral("XYZ_Z"))};
}

// Three numbers of a keyword such as LUMINANCE_XYZ_CDM2.
Xyz keywordXyz(const Ti3Table &table, const QString &keyword) {
    const QStringList v = table.keywords.value(keyword).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (v.size() != 3)
        return {qQNaN(), qQNaN(), qQNaN()};
    return {v.at(0).toDouble(), v.at(1).toDouble(), v.at(2).toDouble()};
}

// Within the six decimals a .ti3 holds.
bool sameXyz(const Xyz &a, const Xyz &b, double tolerance = 2e-6) {
    return std::abs(a.X - b.X) <= tolerance && std::abs(a.Y - b.Y) <= tolerance &&
           std::abs(a.Z - b.Z) <= tolerance;
}

QString xyzText(const Xyz &v) {
    return QStringLiteral("%1 %2 %3").arg(v.X, 0, 'f', 6).arg(v.Y, 0, 'f', 6).arg(v.Z, 0, 'f', 6);
}

} // namespace

class TestMeasure : public QObject {
    Q_OBJECT
private slots:
    void deltaE2000_data();
    void deltaE2000();
    void colourTemperature_data();
    void colourTemperature();
    void chromaticityOfBlackIsUndefined();
    void targetEotf_data();
    void targetEotf();
    void idealDisplayMeetsTarget_data();
    void idealDisplayMeetsTarget();
    void channelGainShowsInBalance_data();
    void channelGainShowsInBalance();
    void gammaErrorFoundPerStep();
    void stepsJudgedAgainstTheirWhite_data();
    void stepsJudgedAgainstTheirWhite();
    void summaryLines_data();
    void summaryLines();
    void displayResponse_data();
    void displayResponse();
    void rangeMismatch_data();
    void rangeMismatch();
    void displayModelText_data();
    void displayModelText();
    void displayModelRefused_data();
    void displayModelRefused();
    void patchCodes_data();
    void patchCodes();
    void builtInSeries_data();
    void builtInSeries();
    void unknownSeriesListsKnown();
    void freeListReadsAWhite_data();
    void freeListReadsAWhite();
    void summaryWording_data();
    void summaryWording();
    void whiteEstimatedOnlyWithoutOne_data();
    void whiteEstimatedOnlyWithoutOne();
    void freeList();
    void freeListFirstRow_data();
    void freeListFirstRow();
    void freeListRefused_data();
    void freeListRefused();
    void freeListOfManyNames();
    void targetRefused_data();
    void targetRefused();
    void csvRoundTrip();
    void meterArgumentsLine_data();
    void meterArgumentsLine();
    void meterArgumentsOfOlderFiles();
    void csvRefused_data();
    void csvRefused();
    void csvEdgesKept_data();
    void csvEdgesKept();
    void filesRefusedWithTheirPath();
    void colverifyAgrees_data();
    void ti3ScaledToTheWhite_data();
    void ti3ScaledToTheWhite();
    void targetTi3AsComputedByHand_data();
    void targetTi3AsComputedByHand();
    void ti3Refused_data();
    void ti3Refused();
    void colverifyAgrees();
};

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data and mathematical observations", Table 1: the 34 pairs.
void TestMeasure::deltaE2000_data() {
    QTest::addColumn<double>("L1");
    QTest::addColumn<double>("a1");
    QTest::addColumn<double>("b1");
    QTest::addColumn<double>("L2");
    QTest::addColumn<double>("a2");
    QTest::addColumn<double>("b2");
    QTest::addColumn<double>("expected");
    const double pairs[34][7] = {
        {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
        {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
        {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
        {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
        {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
        {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
        {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
        {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
        {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
        {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
        {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
        {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
        {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
        {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
        {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
        {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
        {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
        {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
        {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
        {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
        {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
        {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
        {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
        {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
    };
    for (int i = 0; i < 34; ++i) {
        const double *p = pairs[i];
        QTest::addRow("pair %d", i + 1) << p[0] << p[1] << p[2] << p[3] << p[4] << p[5] << p[6];
    }
}

void TestMeasure::deltaE2000() {
    QFETCH(double, L1);
    QFETCH(double, a1);
    QFETCH(double, b1);
    QFETCH(double, L2);
    QFETCH(double, a2);
    QFETCH(double, b2);
    QFETCH(double, expected);
    // The published figures have four decimals; the formula is symmetric, so both orders.
    QVERIFY2(std::abs(DeltaE2000({L1, a1, b1}, {L2, a2, b2}) - expected) < 1e-4,
             qPrintable(QString::number(DeltaE2000({L1, a1, b1}, {L2, a2, b2}), 'f', 6)));
    QVERIFY2(std::abs(DeltaE2000({L2, a2, b2}, {L1, a1, b1}) - expected) < 1e-4,
             qPrintable(QString::number(DeltaE2000({L2, a2, b2}, {L1, a1, b1}), 'f', 6)));
}

// Published CCTs of the CIE illuminants (CIE 15:2004); D65's Duv as published by Ohno (2014).
void TestMeasure::colourTemperature_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<double>("robertsonTolerance");
    QTest::addColumn<double>("mcCamyTolerance");
    QTest::addColumn<double>("duv");
    QTest::newRow("D65") << 0.31271 << 0.32902 << 6504.0 << 2.0 << 3.0 << 0.0032;
    QTest::newRow("D50") << 0.34567 << 0.35850 << 5003.0 << 2.0 << 3.0 << 0.0033;
    QTest::newRow("A") << 0.44757 << 0.40745 << 2856.0 << 2.0 << 3.0 << 0.0;
}

void TestMeasure::colourTemperature() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, kelvin);
    QFETCH(double, robertsonTolerance);
    QFETCH(double, mcCamyTolerance);
    QFETCH(double, duv);
    const Xy xy{x, y};
    QVERIFY2(std::abs(CctRobertson(xy) - kelvin) <= robertsonTolerance,
             qPrintable(QString::number(CctRobertson(xy))));
    QVERIFY2(std::abs(CctMcCamy(xy) - kelvin) <= mcCamyTolerance,
             qPrintable(QString::number(CctMcCamy(xy))));
    QVERIFY2(std::abs(Duv(xy) - duv) <= 2e-4, qPrintable(QString::number(Duv(xy), 'f', 5)));
}

void TestMeasure::chromaticityOfBlackIsUndefined() {
    // A meter's reading of a dark patch can be zero: no chromaticity, no temperature, no
    // balance, and no division by zero on the way.
    const Xyz black{0, 0, 0};
    QVERIFY(std::isnan(ToXy(black).x));
    QVERIFY(std::isnan(ToUv(black).u));
    QVERIFY(std::isnan(CctRobertson(ToXy(black))));
    QVERIFY(std::isnan(RgbBalance(black, Rec709Primaries()).r));
    QVERIFY(std::isinf(Contrast(100, 0)));
    // Meters report small negative values near black: still no chromaticity.
    QVERIFY(std::isnan(ToXy(Xyz{-0.001, -0.002, -0.001}).x));
}

// Hand-computed: BT.1886 with Lw = 100, Lb = 0.1 and γ = 2.4 gives
// L = a (V + b)^2.4, a = (Lw^(1/2.4) − Lb^(1/2.4))^2.4, b = Lb^(1/2.4) / (Lw^(1/2.4) − Lb^(1/2.4)).
void TestMeasure::targetEotf_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("black");
    QTest::addColumn<double>("signal");
    QTest::addColumn<double>("luminance");
    QTest::addColumn<double>("stepGamma");
    QTest::newRow("bt1886 black") << "bt1886" << 0.1 << 0.0 << 0.1 << qQNaN();
    QTest::newRow("bt1886 10%") << "bt1886" << 0.1 << 0.1 << 1.063786 << 1.973146;
    QTest::newRow("bt1886 50%") << "bt1886" << 0.1 << 0.5 << 21.60491 << 2.210569;
    QTest::newRow("bt1886 90%") << "bt1886" << 0.1 << 0.9 << 78.82688 << 2.258115;
    QTest::newRow("bt1886 white") << "bt1886" << 0.1 << 1.0 << 100.0 << qQNaN();
    // Without black BT.1886 is its exponent.
    QTest::newRow("bt1886 no black") << "bt1886" << 0.0 << 0.5 << 18.946457 << 2.4;
    // 0.5^2.2 = 0.217638; scaled between black and white.
    QTest::newRow("gamma 2.2") << "gamma:2.2" << 0.0 << 0.5 << 21.763764 << 2.2;
    QTest::newRow("gamma 2.2 black") << "gamma:2.2" << 1.0 << 0.5 << 22.546126 << 2.149049;
    // ((0.5 + 0.055) / 1.055)^2.4 = 0.214041; the linear part below 0.04045: 0.04 / 12.92.
    QTest::newRow("srgb 50%") << "srgb" << 0.0 << 0.5 << 21.404114 << 2.224040;
    QTest::newRow("srgb 4%") << "srgb" << 0.0 << 0.04 << 0.309598 << 1.794929;
}

void TestMeasure::targetEotf() {
    QFETCH(QString, target);
    QFETCH(double, black);
    QFETCH(double, signal);
    QFETCH(double, luminance);
    QFETCH(double, stepGamma);
    const double l = TargetLuminance(::target(target), signal, 100, black);
    QVERIFY2(std::abs(l - luminance) < 1e-5, qPrintable(QString::number(l, 'f', 7)));
    const double g = StepGamma(l / 100, signal);
    if (std::isnan(stepGamma))
        QVERIFY(std::isnan(g));
    else
        QVERIFY2(std::abs(g - stepGamma) < 1e-5, qPrintable(QString::number(g, 'f', 7)));
}

void TestMeasure::idealDisplayMeetsTarget_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("full");
    // Judged with the display's white and black from elsewhere (an earlier grey scale), for a
    // series that has neither.
    QTest::addColumn<bool>("reference");
    QTest::newRow("grayscale bt1886") << "grayscale"
                                      << ""
                                      << "bt1886" << false << false;
    QTest::newRow("grayscale-21 full range") << "grayscale-21"
                                             << "range=full"
                                             << "bt1886" << true << false;
    QTest::newRow("bt1886 with black") << "grayscale-21"
                                       << "black=0.05,peak=120"
                                       << "bt1886" << false << false;
    // No white of its own in the series: the reference white read first.
    QTest::newRow("near-black with black") << "near-black"
                                           << "black=0.2"
                                           << "bt1886" << false << false;
    QTest::newRow("gamma with black") << "grayscale"
                                      << "eotf=gamma,gamma=2.2,black=0.3"
                                      << "gamma:2.2" << false << false;
    QTest::newRow("srgb") << "near-white"
                          << "eotf=srgb"
                          << "srgb" << false << false;
    QTest::newRow("primaries") << "primaries"
                               << "black=0.05"
                               << "bt1886" << false << false;
    QTest::newRow("primaries-75") << "primaries-75"
                                  << "peak=80,range=full"
                                  << "bt1886" << true << false;
    QTest::newRow("saturation") << "saturation"
                                << ""
                                << "bt1886" << false << false;
    QTest::newRow("colorchecker") << "colorchecker"
                                  << ""
                                  << "bt1886" << false << false;
    QTest::newRow("colorchecker with black") << "colorchecker"
                                             << "black=0.05,peak=150"
                                             << "bt1886" << false << true;
    QTest::newRow("p3 display, p3 target") << "primaries"
                                           << "primaries=p3-d65"
                                           << "bt1886" << false << false;
}

void TestMeasure::idealDisplayMeetsTarget() {
    QFETCH(QString, series);
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(bool, full);
    QFETCH(bool, reference);
    const HdmiRange range = full ? HdmiRange::Full : HdmiRange::Standard;
    const DisplayModel shown = model(display);
    const QVector<Reading> readings = readSeries(::series(series), shown, range);
    Target judged = ::target(target);
    judged.primaries = shown.primaries;
    Reference given;
    if (reference)
        given = {shown.peak, shown.black};
    const Results results = ComputeResults(readings, judged, given);
    QVERIFY2(std::abs(results.summary.white - shown.peak) < 1e-6 * shown.peak,
             qPrintable(QString::number(results.summary.white)));
    QCOMPARE(results.rows.size(), readings.size());
    QVERIFY2(results.summary.maxDeltaE < 1e-6,
             qPrintable(results.summary.worstPatch + QLatin1Char(' ') +
                        QString::number(results.summary.maxDeltaE)));
    int grayRows = 0;
    for (int i = 0; i < readings.size(); ++i) {
        const ReadingResult &r = results.rows.at(i);
        QVERIFY(std::abs(r.Y - r.targetY) < 1e-9 * results.summary.white);
        if (std::isfinite(r.gamma)) {
            ++grayRows;
            QVERIFY2(std::abs(r.gamma - r.targetGamma) < 1e-9, qPrintable(readings.at(i).patch));
        }
        if (r.Y > 0 && r.gray) {
            // A grey of the ideal display sits on the white: balance 100/100/100.
            QVERIFY(std::abs(r.balance.r - 100) < 1e-6);
            QVERIFY(std::abs(r.balance.b - 100) < 1e-6);
            QVERIFY(std::abs(r.cct - 6504) < 2);
        }
    }
    if (series.startsWith(QLatin1String("gray")))
        QCOMPARE(grayRows, readings.size() - 2);
}

void TestMeasure::channelGainShowsInBalance_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::addColumn<double>("redGamma"); // 0: the display's
    QTest::newRow("red +5 %") << "red-gain=1.05" << 1.05 << 1.0 << 1.0 << 0.0;
    QTest::newRow("blue -10 %") << "blue-gain=0.9" << 1.0 << 1.0 << 0.9 << 0.0;
    QTest::newRow("red and green")
        << "red-gain=1.02,green-gain=0.97,black=0.05" << 1.02 << 0.97 << 1.0 << 0.0;
    // Red follows V^2.2 where the others follow V^2.4: too much red by V^-0.2, none at white.
    QTest::newRow("red gamma 2.2") << "red-gamma=2.2" << 1.0 << 1.0 << 1.0 << 2.2;
}

void TestMeasure::channelGainShowsInBalance() {
    QFETCH(QString, display);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(double, redGamma);
    const QVector<Reading> readings =
        readSeries(series("grayscale-21"), model(display), HdmiRange::Standard);
    const Results results = ComputeResults(readings, target("bt1886"));
    for (int i = 1; i < readings.size(); ++i) {
        const Rgb b = results.rows.at(i).balance;
        // Balance is relative to the reading's own luminance: the channels keep the gains'
        // proportions exactly, at every step, black included in the light.
        const double v = readings.at(i).percent.r / 100;
        const double redShape = redGamma > 0 ? std::pow(v, redGamma - 2.4) : 1.0;
        QVERIFY2(std::abs(b.r / b.g - redShape * red / green) < 1e-9,
                 qPrintable(readings.at(i).patch));
        QVERIFY2(std::abs(b.b / b.g - blue / green) < 1e-9, qPrintable(readings.at(i).patch));
        // and averaged by luminance they stay around 100.
        const auto &y = RgbToXyzMatrix(Rec709Primaries()).m[1];
        const double luma = y[0] * b.r + y[1] * b.g + y[2] * b.b;
        QVERIFY(std::abs(luma - 100) < 1e-6);
    }
    QVERIFY(results.summary.maxDeltaE > 0.5);
}

void TestMeasure::gammaErrorFoundPerStep() {
    const QVector<Reading> readings =
        readSeries(series("grayscale-21"), model("gamma=2.2"), HdmiRange::Standard);
    const Results results = ComputeResults(readings, target("bt1886"));
    for (const ReadingResult &r : results.rows) {
        if (!std::isfinite(r.gamma))
            continue;
        QVERIFY(std::abs(r.gamma - 2.2) < 1e-9);
        QVERIFY(std::abs(r.targetGamma - 2.4) < 1e-9);
        QVERIFY(r.Y > r.targetY); // too bright in every mid step
    }
    QVERIFY(std::abs(results.summary.averageGamma - 2.2) < 1e-9);
    QVERIFY(std::abs(results.summary.averageTargetGamma - 2.4) < 1e-9);
    QVERIFY(results.summary.averageDeltaE > 1);
    // Judged again against a 2.2 target, the same readings are right.
    const Results again = ComputeResults(readings, target("gamma:2.2"));
    QVERIFY(again.summary.maxDeltaE < 1e-6);
}

// Hand-computed for whites other than 100 cd/m², where a step's gamma taken against 100 instead
// of the measured white, or a target without the measured black, comes out visibly wrong.
// BT.1886: L = a (V + b)^γ, a = (Lw^(1/γ) − Lb^(1/γ))^γ, b = Lb^(1/γ) / (Lw^(1/γ) − Lb^(1/γ));
// a power gamma with black: Lb + (Lw − Lb) V^γ; a step's gamma: ln(L / Lw) / ln V.
void TestMeasure::stepsJudgedAgainstTheirWhite_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("Y");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<double>("targetY");
    QTest::addColumn<double>("targetGamma");
    // 80 · 0.5^2.2 against a target of 80 · 0.5^2.4.
    QTest::newRow("80, gamma 2.2, 50 %")
        << "peak=80,gamma=2.2"
        << "bt1886" << 50.0 << 17.411011 << 2.2 << 15.157166 << 2.4;
    QTest::newRow("80, gamma 2.2, 25 %") << "peak=80,gamma=2.2"
                                         << "bt1886" << 25.0 << 3.789291 << 2.2 << 2.871746 << 2.4;
    // A display that is BT.1886 with its black: on target, the steps' gamma bent by the black.
    QTest::newRow("180 black 0.2, 25 %")
        << "peak=180,black=0.2"
        << "bt1886" << 25.0 << 9.540001 << 2.118932 << 9.540001 << 2.118932;
    QTest::newRow("180 black 0.2, 50 %")
        << "peak=180,black=0.2"
        << "bt1886" << 50.0 << 39.112216 << 2.202306 << 39.112216 << 2.202306;
    QTest::newRow("180 black 0.2, 75 %")
        << "peak=180,black=0.2"
        << "bt1886" << 75.0 << 94.544604 << 2.238183 << 94.544604 << 2.238183;
    // BT.1886 of exponent 2.2 on the display against the 2.4 target, both with the black.
    QTest::newRow("180 black 0.2 at 2.2, 50 %")
        << "peak=180,black=0.2,gamma=2.2"
        << "bt1886" << 50.0 << 43.195469 << 2.059045 << 39.112216 << 2.202306;
    QTest::newRow("180 black 0.2 at 2.2, 75 %")
        << "peak=180,black=0.2,gamma=2.2"
        << "bt1886" << 75.0 << 98.801054 << 2.085109 << 94.544604 << 2.238183;
    QTest::newRow("80 black 0.05, power 2.2, 50 %")
        << "peak=80,black=0.05,eotf=gamma,gamma=2.2"
        << "gamma:2.2" << 50.0 << 17.450129 << 2.196762 << 17.450129 << 2.196762;
}

void TestMeasure::stepsJudgedAgainstTheirWhite() {
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(double, percent);
    QFETCH(double, Y);
    QFETCH(double, gamma);
    QFETCH(double, targetY);
    QFETCH(double, targetGamma);
    const QVector<Reading> readings =
        readSeries(series("grayscale-21"), model(display), HdmiRange::Standard);
    const int i = grayAt(readings, percent);
    QVERIFY(i >= 0);
    const Results results = ComputeResults(readings, ::target(target));
    const ReadingResult &r = results.rows.at(i);
    const QString got = QStringLiteral("Y %1, gamma %2, target Y %3, target gamma %4")
                            .arg(r.Y, 0, 'f', 6)
                            .arg(r.gamma, 0, 'f', 6)
                            .arg(r.targetY, 0, 'f', 6)
                            .arg(r.targetGamma, 0, 'f', 6);
    QVERIFY2(std::abs(r.Y - Y) < 1e-5, qPrintable(got));
    QVERIFY2(std::abs(r.gamma - gamma) < 1e-5, qPrintable(got));
    QVERIFY2(std::abs(r.targetY - targetY) < 1e-5, qPrintable(got));
    QVERIFY2(std::abs(r.targetGamma - targetGamma) < 1e-5, qPrintable(got));
}

void TestMeasure::summaryLines_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("gamma error") << "grayscale-21"
                                 << "gamma=2.2,peak=120"
                                 << QStringList{"average gamma: 2.20 against 2.40 (-0.20: the "
                                                "greys brighter than the target)",
                                                "white: 120.00 cd/m², 6504 K",
                                                "black: 0.0000 cd/m², contrast infinite"};
    QTest::newRow("with black") << "grayscale"
                                << "black=0.06,peak=120"
                                << QStringList{"ΔE2000: 0.00 on every patch",
                                               "black: 0.0600 cd/m², contrast 2000:1"};
    QTest::newRow("no black") << "near-white"
                              << ""
                              << QStringList{"black: not measured; contrast: not measured (no "
                                             "black reading)",
                                             "white: 100.00 cd/m², 6504 K"};
    QTest::newRow("no grey steps")
        << "saturation"
        << "" << QStringList{"average gamma: none", "black: not measured"};
    // Read first for a series without a white of its own.
    QTest::newRow("reference white")
        << "near-black"
        << "black=0.1"
        << QStringList{"white: 100.00 cd/m², 6504 K", "black: 0.1000 cd/m², contrast 1000:1"};
}

void TestMeasure::summaryLines() {
    QFETCH(QString, series);
    QFETCH(QString, display);
    QFETCH(QStringList, expected);
    const QStringList lines = ResultSummaryLines(
        ComputeResults(readSeries(::series(series), model(display), HdmiRange::Standard),
                       target("bt1886"))
            .summary);
    for (const QString &e : expected)
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&e](const QString &l) { return l.startsWith(e); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
}

// Two grey codes on one display: whether the second is brighter than the first, or the same.
void TestMeasure::displayResponse_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("brighter");
    // 1 % and 2 % (codes 73 and 82): apart on a 10-bit panel, one step of a 6-bit one.
    QTest::newRow("10-bit panel") << "" << 73 << 82 << true;
    QTest::newRow("6-bit panel") << "bits=6" << 73 << 82 << false;
    QTest::newRow("above white clipped") << "" << 940 << 1000 << false;
    QTest::newRow("above white shown") << "clip=off" << 940 << 1000 << true;
    QTest::newRow("below black clipped") << "" << 16 << 64 << false;
    // Nothing is darker than black, clipped or not.
    QTest::newRow("below black, clip off") << "clip=off" << 16 << 64 << false;
    QTest::newRow("just above black") << "clip=off" << 64 << 65 << true;
}

void TestMeasure::displayResponse() {
    QFETCH(QString, display);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, brighter);
    const DisplayModel m = model(display);
    const double a = DisplayXyz(m, first, first, first).Y;
    const double b = DisplayXyz(m, second, second, second).Y;
    QVERIFY2(brighter ? b > a : b == a, qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
}

// The generator in one range, the display decoding the other.
void TestMeasure::rangeMismatch_data() {
    QTest::addColumn<bool>("sentFull");
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("black");
    QTest::addColumn<double>("white");
    QTest::addColumn<bool>("nearBlackCrushed");
    // Limited into a full-range display: black lifted to code 64 of 1023, white dimmed to 940:
    // 100 (64/1023)^2.4 and 100 (940/1023)^2.4.
    QTest::newRow("limited into full") << false << "range=full" << 0.129161 << 81.621642 << false;
    // Full into a limited display: everything below code 64 is black, above 940 white.
    QTest::newRow("full into limited") << true << "range=limited" << 0.0 << 100.0 << true;
    QTest::newRow("matched") << false << "range=limited" << 0.0 << 100.0 << false;
}

void TestMeasure::rangeMismatch() {
    QFETCH(bool, sentFull);
    QFETCH(QString, display);
    QFETCH(double, black);
    QFETCH(double, white);
    QFETCH(bool, nearBlackCrushed);
    const HdmiRange sent = sentFull ? HdmiRange::Full : HdmiRange::Standard;
    const Series nearBlack = series("near-black");
    const QVector<Reading> readings = readSeries(nearBlack, model(display), sent);
    const QVector<Reading> whites = readSeries(series("near-white"), model(display), sent);
    const int black0 = FindPatch(nearBlack, QStringLiteral("gray 0 %"));
    const int black5 = FindPatch(nearBlack, QStringLiteral("gray 5 %"));
    QVERIFY(std::abs(readings.at(black0).xyz.Y - black) < 1e-6);
    QVERIFY(std::abs(whites.last().xyz.Y - white) < 1e-6);
    // 5 % of the full range is code 51: below the limited range's black.
    QCOMPARE(readings.at(black5).xyz.Y == readings.at(black0).xyz.Y, nearBlackCrushed);
    // The grey scale shows it in its gamma: judged on the display's own black and white, a
    // mismatch still bends the curve.
    const Results results =
        ComputeResults(readSeries(series("grayscale-21"), model(display), sent), target("bt1886"));
    QVERIFY(std::abs(results.summary.black - black) < 1e-6);
    QVERIFY(std::abs(results.summary.white - white) < 1e-6);
    const bool mismatch = sentFull != (display == QLatin1String("range=full"));
    QCOMPARE(std::abs(results.summary.averageGamma - 2.4) > 0.05, mismatch);
}

void TestMeasure::displayModelText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("ideal") << ""
                           << "";
    QTest::newRow("issue example") << "gamma=2.2,red-gain=1.05,black=0.05"
                                   << "gamma=2.2,black=0.05,red-gain=1.05";
    QTest::newRow("spaces and case") << " EOTF = sRGB , peak=250 "
                                     << "eotf=srgb,peak=250";
    QTest::newRow("everything")
        << "eotf=gamma,primaries=p3-d65,range=full,clip=off,bits=8,delay=250,seed=7,noise=0.01,"
           "white-x=0.3,blue-offset=-0.01,green-gamma=2.3"
        << "eotf=gamma,primaries=p3-d65,range=full,clip=off,bits=8,delay=250,seed=7,white-x=0.3,"
           "blue-offset=-0.01,green-gamma=2.3,noise=0.01";
}

void TestMeasure::displayModelText() {
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    const DisplayModelParse parsed = ParseDisplayModel(text);
    QVERIFY2(parsed.ok, qPrintable(parsed.error));
    QCOMPARE(DisplayModelText(parsed.model), canonical);
    const DisplayModelParse again = ParseDisplayModel(canonical);
    QVERIFY2(again.ok, qPrintable(again.error));
    QCOMPARE(DisplayModelText(again.model), canonical);
}

void TestMeasure::displayModelRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown key") << "gamma=2.2,contrast=1000"
                                 << "unknown key \"contrast\"";
    QTest::newRow("gain too high") << "red-gain=3"
                                   << "red-gain=3 is out of range (0.5 to 1.5)";
    QTest::newRow("gamma too low") << "gamma=0.5"
                                   << "gamma=0.5 is out of range";
    QTest::newRow("not a number") << "peak=bright"
                                  << "peak=bright is not a number";
    QTest::newRow("infinite") << "peak=inf"
                              << "peak=inf is not a number";
    QTest::newRow("no value") << "black"
                              << "\"black\" needs a value";
    QTest::newRow("twice") << "gamma=2.2,gamma=2.4"
                           << "\"gamma\" is given twice";
    QTest::newRow("black over peak") << "peak=50,black=60"
                                     << "black=60 is not below peak=50";
    QTest::newRow("bad eotf") << "eotf=pq"
                              << "eotf=pq";
    QTest::newRow("bad range") << "range=tv"
                               << "range=tv";
    QTest::newRow("fractional bits") << "bits=8.5"
                                     << "bits=8.5 is not a whole number";
    QTest::newRow("negative delay") << "delay=-1"
                                    << "delay=-1 is out of range";
    QTest::newRow("empty item") << "gamma=2.2,,black=0.1"
                                << "empty item";
}

void TestMeasure::displayModelRefused() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    const DisplayModelParse parsed = ParseDisplayModel(text);
    QVERIFY(!parsed.ok);
    QVERIFY2(parsed.error.contains(named), qPrintable(parsed.error));
}

void TestMeasure::patchCodes_data() {
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("code");
    QTest::newRow("limited black") << 0.0 << false << 64;
    QTest::newRow("limited white") << 100.0 << false << 940;
    QTest::newRow("limited 50 %") << 50.0 << false << 502;
    QTest::newRow("limited 1 %") << 1.0 << false << 73; // 72.76
    QTest::newRow("full black") << 0.0 << true << 0;
    QTest::newRow("full white") << 100.0 << true << 1023;
    QTest::newRow("full 50 %") << 50.0 << true << 512; // 511.5, halves away from zero
    QTest::newRow("limited above white kept in range") << 200.0 << false << 1019;
}

void TestMeasure::patchCodes() {
    QFETCH(double, percent);
    QFETCH(bool, full);
    QFETCH(int, code);
    const HdmiRange range = full ? HdmiRange::Full : HdmiRange::Standard;
    Patch p;
    p.percent = {percent, percent, percent};
    QCOMPARE(PatchCodesIn(p, range).red, code);
    // Results use the level the codes stand for, not the one asked for.
    QCOMPARE(PatchPercent(p, range).g, CodeToPercent(code, range));
}

void TestMeasure::builtInSeries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("patch");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    // A series without full white reads a reference white first.
    QTest::addColumn<QString>("first");
    QTest::newRow("grayscale") << "grayscale" << 11 << "gray 30 %" << 30.0 << 30.0 << 30.0
                               << "gray 0 %";
    QTest::newRow("grayscale-21") << "grayscale-21" << 21 << "gray 55 %" << 55.0 << 55.0 << 55.0
                                  << "gray 0 %";
    QTest::newRow("grayscale-5") << "Grayscale-5" << 5 << "gray 75 %" << 75.0 << 75.0 << 75.0
                                 << "gray 0 %";
    QTest::newRow("near-black") << "near-black" << 12 << "gray 3 %" << 3.0 << 3.0 << 3.0
                                << "reference white";
    QTest::newRow("near-white") << "near-white" << 11 << "gray 97 %" << 97.0 << 97.0 << 97.0
                                << "gray 90 %";
    QTest::newRow("primaries") << "primaries" << 8 << "magenta 100 %" << 100.0 << 0.0 << 100.0
                               << "white 100 %";
    QTest::newRow("primaries-75") << "primaries-75" << 9 << "cyan 75 %" << 0.0 << 75.0 << 75.0
                                  << "reference white";
    // Its 0 % saturation patches are full white.
    QTest::newRow("saturation") << "saturation" << 36 << "yellow 40 % saturation" << 100.0 << 100.0
                                << 60.0 << "red 0 % saturation";
    QTest::newRow("colorchecker") << "colorchecker" << 25 << "orange" << 214 / 2.55 << 126 / 2.55
                                  << 44 / 2.55 << "reference white";
}

void TestMeasure::builtInSeries() {
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QString, patch);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(QString, first);
    const SeriesLookup found = FindSeries(name);
    QVERIFY2(found.ok, qPrintable(found.error));
    QCOMPARE(found.series.patches.size(), count);
    const int i = FindPatch(found.series, patch);
    QVERIFY2(i >= 0, qPrintable(patch));
    const Rgb p = found.series.patches.at(i).percent;
    QVERIFY(std::abs(p.r - red) < 1e-9 && std::abs(p.g - green) < 1e-9 &&
            std::abs(p.b - blue) < 1e-9);
    const Patch &lead = found.series.patches.constFirst();
    QCOMPARE(lead.name, first);
    QCOMPARE(IsReferenceWhite(lead), first == ReferenceWhiteName());
    QVERIFY(HasFullWhite(found.series));
}

void TestMeasure::unknownSeriesListsKnown() {
    for (const QString &name : {QStringLiteral("greyscale"), QStringLiteral("grayscale-1"),
                                QStringLiteral("grayscale-x")}) {
        const SeriesLookup found = FindSeries(name);
        QVERIFY(!found.ok);
        QVERIFY2(found.error.contains(QStringLiteral("\"%1\"").arg(name)), qPrintable(found.error));
        for (const QString &known : SeriesNames())
            QVERIFY2(found.error.contains(known), qPrintable(found.error));
    }
}

// A list measured from its file reads a white first unless it has full white of its own.
void TestMeasure::freeListReadsAWhite_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("added");
    QTest::newRow("no white") << QByteArray("2%\n5%\n")
                              << QStringList{"reference white", "gray 2 %", "gray 5 %"} << true;
    QTest::newRow("white in percent")
        << QByteArray("2%\n100%\n") << QStringList{"gray 2 %", "gray 100 %"} << false;
    QTest::newRow("white of the limited range in codes")
        << QByteArray("80\n940\n") << QStringList{"code 80", "code 940"} << false;
    QTest::newRow("white of the full range in codes")
        << QByteArray("80\n1023\n") << QStringList{"code 80", "code 1023"} << false;
    // Full red and cyan are no white.
    QTest::newRow("channels at 100 %") << QByteArray("red,100%,0%,0%\ncyan,0%,100%,100%\n")
                                       << QStringList{"reference white", "red", "cyan"} << true;
    QTest::newRow("the name taken") << QByteArray("reference white,50%\n")
                                    << QStringList{"reference white 2", "reference white"} << true;
}

void TestMeasure::freeListReadsAWhite() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, names);
    QFETCH(bool, added);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("levels.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
    file.close();
    const SeriesLookup found = ReadSeriesFile(path);
    QVERIFY2(found.ok, qPrintable(found.error));
    QStringList got;
    for (const Patch &p : found.series.patches)
        got << p.name;
    QCOMPARE(got, names);
    const Patch &lead = found.series.patches.constFirst();
    QCOMPARE(IsReferenceWhite(lead), added);
    if (added) {
        QCOMPARE(PatchCodesIn(lead, HdmiRange::Standard).red, 940);
        QCOMPARE(PatchCodesIn(lead, HdmiRange::Full).blue, 1023);
    }
}

// A run of today always has a measured white; a file of a series that had none (written before
// series read one) is still judged, against a white estimated from its brightest grey, and says
// so.
void TestMeasure::summaryWording_data() {
    QTest::addColumn<double>("maxDeltaE");
    QTest::addColumn<double>("black");
    QTest::addColumn<bool>("blackMeasured");
    QTest::addColumn<double>("white"); // 0: no white to compare the black with
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("never"); // what the summary must not say
    QTest::newRow("ideal display")
        << 0.004 << 0.05 << true << 100.0 << "ΔE2000: 0.00 on every patch"
        << "maximum";
    QTest::newRow("a worst patch")
        << 0.006 << 0.05 << true << 100.0 << "average ΔE2000: 0.00, maximum 0.01 (gray 95 %)"
        << "on every patch";
    QTest::newRow("no black reading") << 0.5 << 0.0 << false << 100.0
                                      << "black: not measured; contrast: not measured (no "
                                         "black reading)"
                                      << "?";
    QTest::newRow("black without a white")
        << 0.5 << 0.05 << true << 0.0
        << "black: 0.0500 cd/m², contrast unknown (no white to compare with)"
        << "?";
    QTest::newRow("black a hair below zero")
        << 0.5 << -0.00001 << true << 100.0
        << "black: 0.0000 cd/m², contrast infinite (no light at black)"
        << "-0.00";
    QTest::newRow("contrast") << 0.5 << 0.05 << true << 100.0
                              << "black: 0.0500 cd/m², contrast 2000:1"
                              << "unknown";
}

// The summary's wording against a hand-made summary, where a display or meter can put it.
void TestMeasure::summaryWording() {
    QFETCH(double, maxDeltaE);
    QFETCH(double, black);
    QFETCH(bool, blackMeasured);
    QFETCH(double, white);
    QFETCH(QString, line);
    QFETCH(QString, never);
    ResultSummary s;
    s.readings = 11;
    s.averageDeltaE = maxDeltaE / 2;
    s.maxDeltaE = maxDeltaE;
    s.worstPatch = QStringLiteral("gray 95 %");
    s.averageGamma = 2.4;
    s.averageTargetGamma = 2.4;
    s.white = white;
    s.whiteMeasured = white > 0;
    s.whiteCct = 6504;
    s.black = black;
    s.blackMeasured = blackMeasured;
    s.contrast = blackMeasured ? Contrast(white, black) : qQNaN();
    const QStringList lines = ResultSummaryLines(s);
    const QString text = lines.join(QLatin1Char('\n'));
    QVERIFY2(lines.contains(line), qPrintable(text));
    QVERIFY2(!text.contains(never), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("average gamma: 2.40 against 2.40 (on target)")),
             qPrintable(text));
}

void TestMeasure::whiteEstimatedOnlyWithoutOne_data() {
    QTest::addColumn<bool>("withWhite");
    QTest::addColumn<QString>("line");
    QTest::newRow("measured") << true << "white: 100.00 cd/m², 6504 K";
    QTest::newRow("old file without one")
        << false << "white: 100.00 cd/m² (estimated, no 100 % white)";
}

void TestMeasure::whiteEstimatedOnlyWithoutOne() {
    QFETCH(bool, withWhite);
    QFETCH(QString, line);
    QVector<Reading> readings =
        readSeries(series("near-black"), model("black=0.1"), HdmiRange::Standard);
    QCOMPARE(readings.constFirst().patch, ReferenceWhiteName());
    if (!withWhite)
        readings.removeFirst();
    const Results results = ComputeResults(readings, target("bt1886"));
    QCOMPARE(results.summary.whiteMeasured, withWhite);
    const QStringList lines = ResultSummaryLines(results.summary);
    QVERIFY2(lines.contains(line), qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestMeasure::freeList() {
    const QByteArray csv = "\xEF\xBB\xBF# my panel's checks\r\n"
                           "name,red,green,blue\r\n"
                           "skin,80%,60%,50%\r\n"
                           "\r\n"
                           "25%\r\n"
                           "\"super, white\",1000,1000,1000\r\n"
                           "512\r\n";
    const SeriesLookup found = ParseSeriesCsv(csv, QStringLiteral("checks.csv"));
    QVERIFY2(found.ok, qPrintable(found.error));
    QCOMPARE(found.series.name, QStringLiteral("checks"));
    QCOMPARE(found.series.patches.size(), 4);
    const Patch skin = found.series.patches.at(0);
    QCOMPARE(skin.name, QStringLiteral("skin"));
    QVERIFY(!skin.codesGiven);
    QCOMPARE(PatchCodesIn(skin, HdmiRange::Full).red, 818); // 818.4
    QCOMPARE(found.series.patches.at(1).name, QStringLiteral("gray 25 %"));
    const Patch super = found.series.patches.at(2);
    QCOMPARE(super.name, QStringLiteral("super, white"));
    QVERIFY(super.codesGiven);
    // Codes go out as given in either range, within what the range allows.
    QCOMPARE(PatchCodesIn(super, HdmiRange::Full).green, 1000);
    QCOMPARE(PatchCodesIn(super, HdmiRange::Standard).green, 1000);
    QVERIFY(PatchPercent(super, HdmiRange::Standard).r > 100);
    QCOMPARE(found.series.patches.at(3).name, QStringLiteral("code 512"));
}

// The first row is a header only when it is all titles; one that starts as a level is a row,
// so a typo in it is an error instead of a patch quietly left out.
void TestMeasure::freeListFirstRow_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("patches"); // -1: refused
    QTest::addColumn<QString>("first");
    QTest::newRow("header") << QByteArray("name,red,green,blue\nskin,80%,60%,50%\n") << 1 << "skin";
    QTest::newRow("header with units") << QByteArray("patch,R %,G %,B %\n512\n") << 1 << "code 512";
    QTest::newRow("grey list header") << QByteArray("# greys\nname,level\nmid,50%\n") << 1 << "mid";
    QTest::newRow("named first row") << QByteArray("white,100%\nblack,0%\n") << 2 << "white";
    QTest::newRow("typo in the first row")
        << QByteArray("white,1OO%\nblack,0%\n") << -1 << "levels.csv:1: \"1OO%\" is not a level";
    QTest::newRow("typo in a code")
        << QByteArray("mid,5l2,512,512\n") << -1 << "levels.csv:1: \"5l2\" is not a level";
}

void TestMeasure::freeListFirstRow() {
    QFETCH(QByteArray, csv);
    QFETCH(int, patches);
    QFETCH(QString, first);
    const SeriesLookup found = ParseSeriesCsv(csv, QStringLiteral("levels.csv"));
    if (patches < 0) {
        QVERIFY(!found.ok);
        QVERIFY2(found.error.startsWith(first), qPrintable(found.error));
        return;
    }
    QVERIFY2(found.ok, qPrintable(found.error));
    QCOMPARE(found.series.patches.size(), patches);
    QCOMPARE(found.series.patches.first().name, first);
}

void TestMeasure::freeListRefused_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a level") << QByteArray("10%\n20%\nabc,x%,1%,1%\n")
                                 << "levels.csv:3: \"x%\" is not a level";
    QTest::newRow("percent too high")
        << QByteArray("# c\n\n101%\n") << "levels.csv:3: 101% is outside 0 % to 100 %";
    QTest::newRow("code too high")
        << QByteArray("1024,0,0\n") << "levels.csv:1: 1024 is outside the 10-bit codes";
    QTest::newRow("two levels") << QByteArray("a,10%,20%\n") << "levels.csv:1: 2 levels";
    QTest::newRow("mixed kinds") << QByteArray("10%,512,20%\n")
                                 << "levels.csv:1: percentages "
                                    "and 10-bit codes mixed";
    QTest::newRow("same name twice") << QByteArray("a,10%\nb,20%\na,30%\n")
                                     << "levels.csv:3: a second patch named \"a\" (the first on "
                                        "line 1)";
    QTest::newRow("a name as a made-up one")
        << QByteArray("# c\ngray 50 %,10%\n50%\n")
        << "levels.csv:3: a second patch named \"gray 50 %\" (the first on line 2)";
    QTest::newRow("empty") << QByteArray("# nothing\n") << "levels.csv: no patches";

    // A name is printed per reading and saved in the run: no control character gets through,
    // and the message shows it escaped.
    QTest::newRow("escape sequence in a name")
        << QByteArray("ok,10%\n\"\x1b]0;owned\x07\",20%\n")
        << "levels.csv:2: the name \"\\x1b]0;owned\\x07\" holds a control character (U+001B)";
    QTest::newRow("carriage return in a quoted name")
        << QByteArray("\"a\rb\",10%\n") << "levels.csv:1: the name \"a\\x0db\" holds";
    QTest::newRow("C1 control in a name") << QByteArray("x\xC2\x9B"
                                                        "2J,10%\n")
                                          << "levels.csv:1: the name \"x\\x9b2J\" holds";
    QTest::newRow("control character in a level")
        << QByteArray("ok,1%\na,\x1b[2J%\n") << "levels.csv:2: \"\\x1b[2J%\" is not a level";

    // What is not UTF-8 text is named as such, not read as levels gone wrong.
    QTest::newRow("UTF-16 little-endian")
        << QByteArray("\xFF\xFEw\0h\0i\0t\0e\0,\0001\0%\0\n\0", 20)
        << "levels.csv is UTF-16 text: save it as UTF-8";
    QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF\0w\0h\0,\0001\0%\0\n", 14)
                                       << "levels.csv is UTF-16 text: save it as UTF-8";
    QTest::newRow("UTF-16 without its mark")
        << QByteArray("w\0h\0i\0t\0e\0,\0001\0000\0%\0\n\0", 20)
        << "levels.csv is UTF-16 text: save it as UTF-8";
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)
                            << "levels.csv is not a text file";
    QTest::newRow("binary without NUL")
        << QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE\xFD\x10\x11\x12")
        << "levels.csv is not a text file";
    QTest::newRow("Latin-1 name") << QByteArray("ok,10%\n\"bl\xE5\",20%\n")
                                  << "levels.csv:2: not UTF-8 text: save the file as UTF-8";
}

void TestMeasure::freeListRefused() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    const SeriesLookup found = ParseSeriesCsv(csv, QStringLiteral("levels.csv"));
    QVERIFY(!found.ok);
    QVERIFY(found.series.patches.isEmpty());
    QVERIFY2(found.error.startsWith(error), qPrintable(found.error));
    for (const QChar c : found.error)
        QVERIFY2(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F),
                 qPrintable(found.error.toUtf8().toPercentEncoding(" ")));
}

// A list far longer than any real one reads whole, in order, and still finds a second use of a
// name at its very end.
void TestMeasure::freeListOfManyNames() {
    constexpr int kRows = 200000;
    QByteArray csv = "name,red,green,blue\n";
    for (int i = 0; i < kRows; ++i)
        csv += "p" + QByteArray::number(i) + ',' + QByteArray::number(i % 1024) + ",0," +
               QByteArray::number(1023 - i % 1024) + '\n';
    SeriesLookup found = ParseSeriesCsv(csv, QStringLiteral("many.csv"));
    QVERIFY2(found.ok, qPrintable(found.error));
    QCOMPARE(found.series.patches.size(), kRows);
    for (int i : {0, 1, 1023, 1024, kRows / 2, kRows - 1}) {
        const Patch &p = found.series.patches.at(i);
        QCOMPARE(p.name, QStringLiteral("p%1").arg(i));
        QCOMPARE(p.codes.red, i % 1024);
        QCOMPARE(p.codes.blue, 1023 - i % 1024);
    }
    csv += "p12345,1,2,3\n";
    found = ParseSeriesCsv(csv, QStringLiteral("many.csv"));
    QVERIFY(!found.ok);
    QCOMPARE(found.error, QStringLiteral("many.csv:%1: a second patch named \"p12345\" (the first "
                                         "on line 12347)")
                              .arg(kRows + 2));
}

void TestMeasure::targetRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("gamma without exponent") << "gamma"
                                            << "gamma:2.2";
    QTest::newRow("exponent out of range") << "gamma:9"
                                           << "\"9\" is not an exponent";
    QTest::newRow("unknown") << "pq"
                             << "\"pq\" is not bt1886";
    QTest::newRow("srgb with exponent") << "srgb:2.2"
                                        << "is not bt1886";
}

void TestMeasure::targetRefused() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    const TargetParse parsed = ParseTarget(text);
    QVERIFY(!parsed.ok);
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

void TestMeasure::csvRoundTrip() {
    MeasureRun run;
    run.header.programVersion = QStringLiteral("hxt2416 9.9");
    run.header.signalFormat = QStringLiteral("1080p60");
    run.header.range = HdmiRange::Full;
    run.header.window = QStringLiteral("10%");
    run.header.series = QStringLiteral("grayscale");
    run.header.meter = QStringLiteral("spotread");
    run.header.meterArguments = {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-X"),
                                 QStringLiteral("/tmp/my, meter.ccss")};
    run.header.correction = QStringLiteral("/tmp/my, meter.ccss");
    run.header.observer = QStringLiteral("1931_2");
    run.header.target = target("gamma:2.2");
    Series s = series("grayscale");
    s.patches[3].name = QStringLiteral("=cmd, \"quoted\"");
    run.readings = readSeries(s, model("black=0.05,red-gain=1.02,range=full"), HdmiRange::Full);
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.000Z"), Qt::ISODateWithMs);
    for (int i = 0; i < run.readings.size(); ++i) {
        run.readings[i].time = start.addMSecs(1234 * i);
        run.readings[i].words = {100 + 2 * i, 101 + 2 * i};
    }
    run.readings[2].xyz.Z = -0.0123; // meters report negative values near black

    const QByteArray csv = MeasureCsv(run);
    QVERIFY(csv.contains("# target: gamma:2.2\n"));
    QVERIFY(csv.contains("# range: full\n"));
    QVERIFY(csv.contains("\"'=cmd, \"\"quoted\"\"\""));
    const MeasureRead read = ParseMeasureCsv(csv, QStringLiteral("run.csv"));
    QVERIFY2(read.ok, qPrintable(read.error));
    const MeasureHeader &h = read.run.header;
    QCOMPARE(h.programVersion, run.header.programVersion);
    QCOMPARE(h.signalFormat, run.header.signalFormat);
    QCOMPARE(h.range, HdmiRange::Full);
    QCOMPARE(h.window, run.header.window);
    QCOMPARE(h.series, run.header.series);
    QCOMPARE(h.meter, run.header.meter);
    QCOMPARE(h.meterArguments, run.header.meterArguments);
    QCOMPARE(h.correction, run.header.correction);
    QCOMPARE(h.observer, run.header.observer);
    QCOMPARE(TargetText(h.target), QStringLiteral("gamma:2.2"));
    QCOMPARE(read.run.readings.size(), run.readings.size());
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &a = run.readings.at(i);
        const Reading &b = read.run.readings.at(i);
        QCOMPARE(b.patch, a.patch);
        QCOMPARE(b.percent.r, a.percent.r);
        QCOMPARE(b.codes.blue, a.codes.blue);
        // Raw readings come back to the last bit: results recomputed from the file are the same.
        QCOMPARE(b.xyz.X, a.xyz.X);
        QCOMPARE(b.xyz.Y, a.xyz.Y);
        QCOMPARE(b.xyz.Z, a.xyz.Z);
        QCOMPARE(b.time, a.time);
        QCOMPARE(b.words, a.words);
    }
    QCOMPARE(MeasureCsv(read.run), csv);
}

void TestMeasure::meterArgumentsLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("spotread") << QStringList{"-e", "-x", "-c", "1"}
                              << "# meter arguments: -e,'-x,'-c,1";
    QTest::newRow("simulated") << QStringList{"--display", "gamma=2.2,red-gain=1.05"}
                               << "# meter arguments: --display,\"gamma=2.2,red-gain=1.05\"";
    QTest::newRow("formula after the first")
        << QStringList{"=1", "+2", "@3"} << "# meter arguments: =1,'+2,'@3";
    QTest::newRow("an option and its value") << QStringList{"-X", "x"} << "# meter arguments: -X,x";
    QTest::newRow("first with a comma")
        << QStringList{"-a,b", "c"} << "# meter arguments: \"'-a,b\",c";
    QTest::newRow("first starts with an apostrophe")
        << QStringList{"'x", "-y"} << "# meter arguments: 'x,'-y";
}

// Each argument after the first is a cell of its own to a spreadsheet and keeps the formula
// guard; the first shares the "#" cell and needs none. Both read back as they were.
void TestMeasure::meterArgumentsLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    MeasureRun run;
    run.header.meter = QStringLiteral("spotread");
    run.header.meterArguments = arguments;
    run.header.target = target("bt1886");
    run.readings = readSeries(series("primaries"), model(""), HdmiRange::Standard);
    const QByteArray csv = MeasureCsv(run);
    const QStringList lines = QString::fromUtf8(csv).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(line), csv.constData());
    const MeasureRead read = ParseMeasureCsv(csv, QStringLiteral("run.csv"));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.run.header.meterArguments, arguments);
}

// Files written before the first argument lost its guard still read the same.
void TestMeasure::meterArgumentsOfOlderFiles() {
    MeasureRun run;
    run.header.meter = QStringLiteral("spotread");
    run.header.meterArguments = {QStringLiteral("-e"), QStringLiteral("-x")};
    run.header.target = target("bt1886");
    run.readings = readSeries(series("primaries"), model(""), HdmiRange::Standard);
    QByteArray csv = MeasureCsv(run);
    QVERIFY(csv.contains("# meter arguments: -e,'-x\n"));
    csv.replace("# meter arguments: -e,'-x\n", "# meter arguments: '-e,'-x\n");
    const MeasureRead read = ParseMeasureCsv(csv, QStringLiteral("old.csv"));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.run.header.meterArguments, run.header.meterArguments);
}

void TestMeasure::csvRefused_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("error");
    const QByteArray head = "# range: limited\npatch,red %,green %,blue %,X,Y,Z,time\n";
    QTest::newRow("not a number") << head + "a,1,1,1,0.1,zero,0.1,\n"
                                  << "run.csv:3: Y \"zero\"";
    QTest::newRow("short row") << head + "a,1,1,1,0.1\n"
                               << "run.csv:3: 5 cells";
    QTest::newRow("bad time") << head + "a,1,1,1,1,1,1,yesterday\n"
                              << "run.csv:3: time";
    QTest::newRow("bad target") << QByteArray("# target: pq\n") + head << "run.csv:1: target";
    QTest::newRow("no X column") << QByteArray("patch,red %,green %,blue %,Y,Z\n")
                                 << "run.csv:1: no column \"X\"";
    QTest::newRow("not a measurement") << QByteArray("# just notes\n") << "run.csv: no column";
    QTest::newRow("infinite Y") << head + "a,1,1,1,1,inf,1,\n"
                                << "run.csv:3: Y \"inf\" is not a number";
    // Values no run can hold: refused with their line, not drawn on axes hundreds of digits wide.
    QTest::newRow("level far too high") << head + "a,1e308,1,1,1,1,1,\n"
                                        << "run.csv:3: red % 1e+308 is outside -10 to 110";
    QTest::newRow("level below black's codes") << head + "a,1,1,-10.5,1,1,1,\n"
                                               << "run.csv:3: blue % -10.5 is outside";
    QTest::newRow("luminance beyond any display")
        << head + "a,1,1,1,1,1,1,\nwhite,100,100,100,95,1e308,108,\n"
        << "run.csv:4: a luminance of 1e+308 cd/m² is beyond any display (at most 10000)";
    QTest::newRow("negative white")
        << head + "white,100,100,100,-1,-2,-1,\n"
        << "run.csv:3: X = -1 is below zero by more than a meter's noise";
    const QByteArray withCodes = "patch,red %,green %,blue %,red code,green code,blue code,X,Y,Z\n";
    QTest::newRow("code of 2^31 - 1") << withCodes + "a,50,50,50,2147483647,502,502,1,1,1\n"
                                      << "run.csv:2: red code 2147483647 is outside the 10-bit "
                                         "codes 0 to 1023";
    QTest::newRow("code of -2^31") << withCodes + "a,50,50,50,502,-2147483648,502,1,1,1\n"
                                   << "run.csv:2: green code -2147483648 is outside";
    QTest::newRow("code 1024") << withCodes + "a,50,50,50,502,502,1024,1,1,1\n"
                               << "run.csv:2: blue code 1024 is outside";
}

void TestMeasure::csvRefused() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, error);
    const MeasureRead read = ParseMeasureCsv(csv, QStringLiteral("run.csv"));
    QVERIFY(!read.ok);
    QVERIFY(read.run.readings.isEmpty());
    QVERIFY2(read.error.startsWith(error), qPrintable(read.error));
}

// The limits' own edges are readings a run can hold and are read back as they are.
void TestMeasure::csvEdgesKept_data() {
    QTest::addColumn<QByteArray>("row"); // patch, percent, codes, X Y Z
    // Code 1023 in the standard range: the generator's highest level; code 0 its lowest.
    QTest::newRow("super-white") << QByteArray(
        "top,109.47,109.47,109.47,1023,1023,1023,95,100,108");
    QTest::newRow("below black") << QByteArray("low,-7.31,-7.31,-7.31,0,0,0,0,0,0");
    QTest::newRow("meter noise below zero") << QByteArray("black,0,0,0,64,64,64,-0.04,-0.05,0.01");
    QTest::newRow("10000 cd/m²") << QByteArray("hdr,100,100,100,940,940,940,9500,10000,10890");
}

void TestMeasure::csvEdgesKept() {
    QFETCH(QByteArray, row);
    const QByteArray csv =
        "patch,red %,green %,blue %,red code,green code,blue code,X,Y,Z\n" + row + "\n";
    const MeasureRead read = ParseMeasureCsv(csv, QStringLiteral("run.csv"));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.run.readings.size(), 1);
    const QList<QByteArray> cells = row.split(',');
    const Reading &r = read.run.readings.constFirst();
    QCOMPARE(r.percent.r, cells.at(1).toDouble());
    QCOMPARE(r.codes.red, cells.at(4).toInt());
    QCOMPARE(r.xyz.Y, cells.at(8).toDouble());
}

void TestMeasure::filesRefusedWithTheirPath() {
    QTemporaryDir dir;
    MeasureRun run;
    run.readings = readSeries(series("primaries"), DisplayModel(), HdmiRange::Standard);
    QString error;
    const QString path = dir.filePath(QStringLiteral("missing/run.csv"));
    QVERIFY(!WriteMeasureCsv(path, run, &error));
    QVERIFY2(error.startsWith(path), qPrintable(error));
    QVERIFY(!WriteMeasureTi3(dir.filePath(QStringLiteral("missing/run.ti3")), run,
                             Ti3Values::Measured, &error));
    QVERIFY(WriteMeasureCsv(dir.filePath(QStringLiteral("run.csv")), run, &error));
    const MeasureRead read = ReadMeasureCsv(dir.filePath(QStringLiteral("run.csv")));
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(read.run.readings.size(), run.readings.size());

    // Only regular files are read: a named pipe would block the read for ever.
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, dir.path(), dir.filePath(QStringLiteral("none.csv"))}) {
        const MeasureRead refused = ReadMeasureCsv(path);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.startsWith(path + QLatin1Char(':')), qPrintable(refused.error));
        const SeriesLookup list = ReadSeriesFile(path);
        QVERIFY(!list.ok);
        QVERIFY2(list.error.startsWith(path + QLatin1Char(':')), qPrintable(list.error));
    }
}

// The readings' .ti3 as ArgyllCMS's dispread writes it: white at Y = 100 exactly, every reading
// scaled by the same 100 / white, and the white's absolute XYZ in LUMINANCE_XYZ_CDM2.
void TestMeasure::ti3ScaledToTheWhite_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("white");
    QTest::newRow("80 cd/m²") << "peak=80,black=0.05,gamma=2.2,blue-gain=0.97" << 80.0;
    QTest::newRow("180 cd/m²") << "peak=180,black=0.2,red-gain=1.03" << 180.0;
}

void TestMeasure::ti3ScaledToTheWhite() {
    QFETCH(QString, display);
    QFETCH(double, white);
    MeasureRun run;
    run.header.target = target("bt1886");
    run.header.meter = QStringLiteral("simulated");
    run.readings = readSeries(series("grayscale-21"), model(display), HdmiRange::Standard) +
                   readSeries(series("primaries"), model(display), HdmiRange::Standard);
    const Ti3Table t = ParseTi3(MeasureTi3(run, Ti3Values::Measured));
    QVERIFY2(t.ok, qPrintable(t.error));
    QCOMPARE(t.type, QStringLiteral("CTI3"));
    QCOMPARE(t.fields,
             QStringList({"SAMPLE_ID", "RGB_R", "RGB_G", "RGB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"}));
    QCOMPARE(t.rows.size(), run.readings.size());
    QCOMPARE(t.keywords.value(QStringLiteral("NORMALIZED_TO_Y_100")), QStringLiteral("YES"));
    const Reading &whiteReading = run.readings.at(grayAt(run.readings, 100));
    // The channels' gains move the white a little off the display's peak.
    QVERIFY(std::abs(whiteReading.xyz.Y - white) < 0.05 * white);
    const Xyz luminance = keywordXyz(t, QStringLiteral("LUMINANCE_XYZ_CDM2"));
    QVERIFY2(sameXyz(luminance, whiteReading.xyz), qPrintable(xyzText(luminance)));
    const double scale = 100.0 / whiteReading.xyz.Y;
    for (int i = 0; i < run.readings.size(); ++i) {
        const Reading &r = run.readings.at(i);
        const int row = ti3RowOf(t, r.percent);
        QVERIFY2(row >= 0, qPrintable(r.patch));
        const Xyz expected{r.xyz.X * scale, r.xyz.Y * scale, r.xyz.Z * scale};
        QVERIFY2(sameXyz(ti3Xyz(t, row), expected),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(r.patch, xyzText(ti3Xyz(t, row)), xyzText(expected))));
    }
    QCOMPARE(t.number(ti3RowOf(t, {100, 100, 100}), QStringLiteral("XYZ_Y")), 100.0);
}

// The target's .ti3 against values computed by hand, not by the code that writes it: BT.1886
// with the display's black, D65 (x 0.3127, y 0.3290) at each level, Rec.709 primaries (the
// red column of their matrix 0.412391, 0.212639, 0.019331), everything times 100 / white.
// Black is a black of all three channels; red at 100 % carries the black of green and blue.
void TestMeasure::targetTi3AsComputedByHand_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("white");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue"); // percent
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<double>("Z");
    const QString at80 = QStringLiteral("peak=80,black=0.05,gamma=2.2");
    const QString at180 = QStringLiteral("peak=180,black=0.2,eotf=srgb");
    QTest::newRow("80: black") << at80 << 80.0 << 0.0 << 0.0 << 0.0 << 0.059403 << 0.0625
                               << 0.068066;
    QTest::newRow("80: 50 %") << at80 << 80.0 << 50.0 << 50.0 << 50.0 << 20.070952 << 21.117183
                              << 22.997832;
    QTest::newRow("80: white") << at80 << 80.0 << 100.0 << 100.0 << 100.0 << 95.045593 << 100.0
                               << 108.905775;
    QTest::newRow("80: red") << at80 << 80.0 << 100.0 << 0.0 << 0.0 << 41.272709 << 21.313111
                             << 1.999940;
    QTest::newRow("180: black") << at180 << 180.0 << 0.0 << 0.0 << 0.0 << 0.105606 << 0.111111
                                << 0.121006;
    QTest::newRow("180: 50 %") << at180 << 180.0 << 50.0 << 50.0 << 50.0 << 20.652465 << 21.729009
                               << 23.664146;
    QTest::newRow("180: white") << at180 << 180.0 << 100.0 << 100.0 << 100.0 << 95.045593 << 100.0
                                << 108.905775;
    QTest::newRow("180: red") << at180 << 180.0 << 100.0 << 0.0 << 0.0 << 41.298865 << 21.351385
                              << 2.051940;
}

void TestMeasure::targetTi3AsComputedByHand() {
    QFETCH(QString, display);
    QFETCH(double, white);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    QFETCH(double, X);
    QFETCH(double, Y);
    QFETCH(double, Z);
    // The display is off the target, so readings written in its place would be caught.
    MeasureRun run;
    run.header.target = target("bt1886");
    run.readings = readSeries(series("grayscale-21"), model(display), HdmiRange::Standard) +
                   readSeries(series("primaries"), model(display), HdmiRange::Standard);
    const Ti3Table t = ParseTi3(MeasureTi3(run, Ti3Values::Target));
    QVERIFY2(t.ok, qPrintable(t.error));
    QCOMPARE(t.rows.size(), run.readings.size());
    const int row = ti3RowOf(t, {red, green, blue});
    QVERIFY(row >= 0);
    const Xyz got = ti3Xyz(t, row);
    QVERIFY2(sameXyz(got, {X, Y, Z}), qPrintable(xyzText(got)));
    // The absolute white: the target's D65 at the measured white's luminance.
    const Xyz luminance = keywordXyz(t, QStringLiteral("LUMINANCE_XYZ_CDM2"));
    const Xyz d65{white * 0.3127 / 0.3290, white, white * (1 - 0.3127 - 0.3290) / 0.3290};
    QVERIFY2(sameXyz(luminance, d65), qPrintable(xyzText(luminance)));
}

void TestMeasure::ti3Refused_data() {
    QTest::addColumn<QByteArray>("ti3");
    QTest::addColumn<QString>("error");
    const QByteArray format = "CTI3\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_Y\n"
                              "END_DATA_FORMAT\n";
    QTest::newRow("a set short") << format + "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 100\n2\nEND_DATA\n"
                                 << "line 9: 1 values, the format has 2 fields";
    QTest::newRow("sets miscounted") << format + "NUMBER_OF_SETS 3\nBEGIN_DATA\n1 100\nEND_DATA\n"
                                     << "line 9: 1 sets, NUMBER_OF_SETS says 3";
    QTest::newRow("fields miscounted")
        << QByteArray("CTI3\nNUMBER_OF_FIELDS 3\nBEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\n")
        << "line 5: 2 fields, NUMBER_OF_FIELDS says 3";
    QTest::newRow("cut short") << format + "NUMBER_OF_SETS 1\nBEGIN_DATA\n1 100\n"
                               << "no END_DATA";
    QTest::newRow("unclosed quote")
        << QByteArray("CTI3\nDESCRIPTOR \"open\n") << "line 2: an unclosed";
}

void TestMeasure::ti3Refused() {
    QFETCH(QByteArray, ti3);
    QFETCH(QString, error);
    const Ti3Table t = ParseTi3(ti3);
    QVERIFY(!t.ok);
    QVERIFY(t.rows.isEmpty());
    QVERIFY2(t.error.contains(error), qPrintable(t.error));
}

// ArgyllCMS's own verifier reads our .ti3 files and finds the ΔE2000 we report. It takes the
// mean of the two files' whites as the Lab reference where we take the target's: the same on a
// display with the right white, apart by a little when the white is off.
void TestMeasure::colverifyAgrees_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("gamma and black") << "gamma=2.2,black=0.05" << 1e-5;
    QTest::newRow("srgb display") << "eotf=srgb,peak=180" << 1e-5;
    QTest::newRow("white off") << "gamma=2.2,black=0.05,blue-gain=0.97" << 0.05;
}

void TestMeasure::colverifyAgrees() {
    QFETCH(QString, display);
    QFETCH(double, tolerance);
    const QString colverify = QStandardPaths::findExecutable(QStringLiteral("colverify"));
    if (colverify.isEmpty())
        QSKIP("ArgyllCMS's colverify is not installed");
    QTemporaryDir dir;
    MeasureRun run;
    run.header.target = target("bt1886");
    run.header.meter = QStringLiteral("simulated");
    run.readings = readSeries(series("grayscale-21"), model(display), HdmiRange::Standard);
    const Results results = ComputeResults(run.readings, run.header.target);
    QString error;
    const QString targetFile = dir.filePath(QStringLiteral("target.ti3"));
    const QString measuredFile = dir.filePath(QStringLiteral("measured.ti3"));
    QVERIFY2(WriteMeasureTi3(targetFile, run, Ti3Values::Target, &error), qPrintable(error));
    QVERIFY2(WriteMeasureTi3(measuredFile, run, Ti3Values::Measured, &error), qPrintable(error));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -n: both files scaled to their white's Y, as our ΔE is.
    p.start(colverify, {QStringLiteral("-k"), QStringLiteral("-n"), targetFile, measuredFile});
    QVERIFY(p.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(p.readAll());
    QVERIFY2(p.exitCode() == 0, qPrintable(out));
    const QRegularExpression total(
        QStringLiteral("Total errors.*peak = ([0-9.]+), avg = ([0-9.]+)"));
    const QRegularExpressionMatch m = total.match(out);
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const QString figures = QStringLiteral("colverify %1 / %2, ours %3 / %4")
                                .arg(m.captured(1), m.captured(2))
                                .arg(results.summary.maxDeltaE, 0, 'f', 6)
                                .arg(results.summary.averageDeltaE, 0, 'f', 6);
    QVERIFY(results.summary.maxDeltaE > 0.5);
    QVERIFY2(std::abs(m.captured(1).toDouble() - results.summary.maxDeltaE) <= tolerance,
             qPrintable(figures));
    QVERIFY2(std::abs(m.captured(2).toDouble() - results.summary.averageDeltaE) <= tolerance,
             qPrintable(figures));
}

QTEST_GUILESS_MAIN(TestMeasure)
#include "tst_measure.moc"
