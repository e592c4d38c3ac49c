// What a run says to adjust: simulated displays with one known fault each, read through the
// series a user would measure, and the words that must (and must not) name the fault, largest
// first; the figures' signs as they are printed.
#include "measure/Findings.h"

#include <QtTest>

#include <cmath>

namespace {

QVector<Reading> readSeries(const QString &name, const QString &display, HdmiRange sent) {
    const SeriesLookup found = FindSeries(name);
    const DisplayModelParse parsed = ParseDisplayModel(display);
    if (!found.ok || !parsed.ok)
        qFatal("fixture %s / %s", qPrintable(name), qPrintable(display));
    QVector<Reading> readings;
    for (const Patch &p : found.series.patches) {
        Reading r;
        r.patch = p.name;
        r.codes = PatchCodesIn(p, sent);
        r.percent = PatchPercent(p, sent);
        r.xyz = DisplayXyz(parsed.model, r.codes.red, r.codes.green, r.codes.blue);
        readings << r;
    }
    return readings;
}

QStringList findingTexts(const QVector<Finding> &findings) {
    QStringList texts;
    for (const Finding &f : findings)
        texts << f.text;
    return texts;
}

} // namespace

class TstFindings : public QObject {
    Q_OBJECT
private slots:
    void namesTheFaultLargestFirst_data();
    void namesTheFaultLargestFirst();
    void orderedByTimesTheirThreshold();
    void figures_data();
    void figures();
};

void TstFindings::namesTheFaultLargestFirst_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fullRange"); // sent in the full range to a display decoding standard
    QTest::addColumn<QStringList>("leading"); // the first findings, in order, as prefixes
    QTest::addColumn<QStringList>("absent");  // words no finding may hold

    QTest::newRow("ideal display") << "grayscale"
                                   << ""
                                   << "bt1886" << false << QStringList() << QStringList{""};
    QTest::newRow("ideal display with a black, BT.1886")
        << "grayscale-21"
        << "black=0.1"
        << "bt1886" << false << QStringList() << QStringList{""};
    QTest::newRow("red gain high")
        << "grayscale"
        << "red-gain=1.06"
        << "bt1886" << false
        << QStringList{"red high by 4.7 % in the greys", "white off target by dx +0.0041"}
        << QStringList{"gamma", "near black", "shadows"};
    QTest::newRow("blue gain low")
        << "grayscale"
        << "blue-gain=0.95"
        << "bt1886" << false << QStringList{"blue low by 4.7 % in the greys"}
        << QStringList{"red", "gamma"};
    // Within 1 %: a meter's own error, nothing to adjust.
    QTest::newRow("blue gain a little low")
        << "grayscale"
        << "blue-gain=0.99"
        << "bt1886" << false << QStringList() << QStringList{""};
    // A bias lifts one channel where there is little light, not in the highlights.
    QTest::newRow("red offset") << "grayscale"
                                << "red-offset=0.0005"
                                << "bt1886" << false << QStringList{"red high by"}
                                << QStringList{"in the greys", "red high by 0", "red high by 1.0"};
    QTest::newRow("gamma low against BT.1886")
        << "grayscale"
        << "eotf=gamma,gamma=2.2"
        << "bt1886" << false
        << QStringList{"gamma 2.20 against 2.40: too bright in the shadows",
                       "near black lifted: gray 10 % 58 % brighter"}
        << QStringList{"red", "green", "blue", "white off"};
    QTest::newRow("gamma high against gamma 2.2")
        << "grayscale"
        << "eotf=gamma,gamma=2.6"
        << "gamma:2.2" << false
        << QStringList{"gamma 2.60 against 2.20: too dark in the shadows", "near black too dark"}
        << QStringList{"lifted", "bright"};
    // 0.03 off: under the threshold of 0.05.
    QTest::newRow("gamma a little off") << "grayscale"
                                        << "eotf=gamma,gamma=2.37"
                                        << "gamma:2.4" << false << QStringList() << QStringList{""};
    QTest::newRow("full range into a standard-range display")
        << "grayscale-21"
        << ""
        << "bt1886" << true << QStringList{"gamma 2.08 against 2.40: too bright in the highlights"}
        << QStringList{"lifted"};
    QTest::newRow("near black of full range on a standard-range display")
        << "near-black"
        << ""
        << "bt1886" << true
        << QStringList{"gamma 3.66 against 2.40: too dark in the shadows",
                       "near black crushed: gray 1 % to gray 9 % show as black"}
        << QStringList{"lifted"};
}

void TstFindings::namesTheFaultLargestFirst() {
    QFETCH(QString, series);
    QFETCH(QString, display);
    QFETCH(QString, target);
    QFETCH(bool, fullRange);
    QFETCH(QStringList, leading);
    QFETCH(QStringList, absent);
    const TargetParse aim = ParseTarget(target);
    QVERIFY(aim.ok);
    const QVector<Reading> readings =
        readSeries(series, display, fullRange ? HdmiRange::Full : HdmiRange::Standard);
    const QStringList texts =
        findingTexts(FindErrors(readings, ComputeResults(readings, aim.target), aim.target));
    const QString all = texts.join(QLatin1Char('\n'));
    QVERIFY2(texts.size() >= leading.size(), qPrintable(all));
    for (int i = 0; i < leading.size(); ++i)
        QVERIFY2(texts.at(i).startsWith(leading.at(i)), qPrintable(all));
    // An empty word: nothing may be named at all.
    for (const QString &word : absent)
        QVERIFY2(word.isEmpty() ? texts.isEmpty() : !all.contains(word), qPrintable(all));
}

// Two faults of different kinds: the one further past its own threshold comes first, whichever
// was found first.
void TstFindings::orderedByTimesTheirThreshold() {
    const TargetParse aim = ParseTarget(QStringLiteral("gamma:2.4"));
    QVERIFY(aim.ok);
    for (const auto &[display, first] :
         {std::pair{QStringLiteral("red-gain=1.02,eotf=gamma,gamma=2.2"), QStringLiteral("gamma")},
          std::pair{QStringLiteral("red-gain=1.12,eotf=gamma,gamma=2.35"),
                    QStringLiteral("red high")}}) {
        const QVector<Reading> readings =
            readSeries(QStringLiteral("grayscale"), display, HdmiRange::Standard);
        const QVector<Finding> found =
            FindErrors(readings, ComputeResults(readings, aim.target), aim.target);
        const QString all = findingTexts(found).join(QLatin1Char('\n'));
        QVERIFY2(!found.isEmpty() && found.constFirst().text.startsWith(first), qPrintable(all));
        for (int i = 1; i < found.size(); ++i)
            QVERIFY2(found.at(i - 1).size / found.at(i - 1).threshold >=
                         found.at(i).size / found.at(i).threshold,
                     qPrintable(all));
    }
}

void TstFindings::figures_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("signed_");
    QTest::newRow("small negative") << -0.00001 << 2 << "0.00"
                                    << "0.00";
    QTest::newRow("negative zero") << -0.0 << 4 << "0.0000"
                                   << "0.0000";
    QTest::newRow("small positive") << 0.004 << 2 << "0.00"
                                    << "0.00";
    QTest::newRow("positive") << 0.0031 << 4 << "0.0031"
                              << "+0.0031";
    QTest::newRow("negative") << -0.0012 << 4 << "-0.0012"
                              << "-0.0012";
    QTest::newRow("rounds away from zero") << -0.005 << 2 << "-0.01"
                                           << "-0.01";
    QTest::newRow("not computed") << qQNaN() << 2 << "-"
                                  << "-";
}

void TstFindings::figures() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, plain);
    QFETCH(QString, signed_);
    QCOMPARE(Figure(value, decimals), plain);
    QCOMPARE(SignedFigure(value, decimals), signed_);
}

QTEST_GUILESS_MAIN(TstFindings)
#include "tst_findings.moc"
