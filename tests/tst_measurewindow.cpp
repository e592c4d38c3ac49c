// The measurement window on the virtual generator, read by the simulated meter (and by a
// stand-in spotread where a real child process matters): a display's fault shows in the charts'
// data and the summary, a run stopped or paused leaves the generator on a patch it acknowledged,
// closing the window ends the meter, a saved run judged against another target is recomputed
// without measuring, the exports are written, and live mode reads one patch again and again.
#include "history/HistoryStore.h"
#include "measure/DisplayModel.h"
#include "measureview/ChartWidget.h"
#include "measurewindow/MeasureReport.h"
#include "measurewindow/MeasureWindow.h"
#include "meter/SimulatedMeter.h"
#include "meter/SpotreadMeter.h"
#include "model/ControlModel.h"
#include "session/GeneratorSession.h"
#include "support/TestSupport.h"
#include "support/ToolProcess.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

namespace {

// The main window on one virtual generator with the measurement window opened from File.
struct MeasureRig {
    explicit MeasureRig(const QString &display = {}, const QString &series = {}, int settleMs = 0) {
        g.w.Measure_Action();
        m = g.w.measureWindow();
        m->findChild<QLineEdit *>(QStringLiteral("Display_LE"))->setText(display);
        if (!series.isEmpty())
            m->findChild<QComboBox *>(QStringLiteral("Series_CB"))->setCurrentText(series);
        m->findChild<QSpinBox *>(QStringLiteral("Settle_SB"))->setValue(settleMs);
        g.hxt.clearTranscript();
    }
    // Runs to the end; false when the run did not start or end.
    bool run() {
        QString error;
        if (!m->start(&error)) {
            qWarning() << error;
            return false;
        }
        QSignalSpy finished(m->loop(), &MeasurementLoop::finished);
        return finished.wait(30000) || !finished.isEmpty();
    }
    // The 10-bit codes the generator shows where the meter sits.
    Codes shown() const {
        Codes c{-1, -1, -1};
        CentreCodes(g.hxt.view, &c.red, &c.green, &c.blue);
        return c;
    }
    OpenGenerator g;
    MeasureWindow *m = nullptr;
};

// A saved run of `rows` readings as a long free list measures them: greys and colours by their
// codes, each name its own.
MeasureRun SyntheticRun(int rows) {
    MeasureRun run;
    run.header.series = QStringLiteral("levels");
    run.header.meter = QStringLiteral("simulated");
    run.header.window = QStringLiteral("10%");
    const QDateTime start =
        QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate);
    run.readings.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        Reading r;
        const int level = i % 1024;
        r.codes = i % 4 != 3 ? Codes{level, level, level} : Codes{level, (level * 7) % 1024, 64};
        r.patch = QStringLiteral("p%1").arg(i);
        r.percent = {CodeToPercent(r.codes.red, HdmiRange::Standard),
                     CodeToPercent(r.codes.green, HdmiRange::Standard),
                     CodeToPercent(r.codes.blue, HdmiRange::Standard)};
        const double y = 100.0 * std::pow(std::clamp(r.percent.g, 0.0, 100.0) / 100, 2.4) + 0.05;
        r.xyz = {0.95 * y, y, 1.09 * y};
        r.time = start.addMSecs(qint64(i) * 700);
        r.words = {qint64(2 * i + 1), qint64(2 * i + 2)};
        run.readings << r;
    }
    return run;
}

// The chart's measured value at a step, by its label.
double MeasuredAt(const ChartData &chart, const QString &step) {
    const int i = chart.steps.indexOf(step);
    return i < 0 ? qQNaN() : chart.series.at(0).points.at(i).y;
}

} // namespace

class TstMeasureWindow : public QObject {
    Q_OBJECT
private slots:
    void gammaErrorShowsInChartAndSummary_data();
    void gammaErrorShowsInChartAndSummary();
    void greyChartsLeaveOutTheReferenceWhite_data();
    void greyChartsLeaveOutTheReferenceWhite();
    void tableFollowsTheResultsAndFits();
    void pauseAndStopLeaveTheLastAcknowledgedPatch();
    void resumeAndMeasureAgain();
    void runHoldsTheGenerator();
    void closingMidRunEndsTheRun_data();
    void closingMidRunEndsTheRun();
    void closingMidRunEndsSpotread_data();
    void closingMidRunEndsSpotread();
    void statusSaysTheMeterIsBeingLookedFor_data();
    void statusSaysTheMeterIsBeingLookedFor();
    void displayModelFieldExplainsItself();
    void openedRunJudgedAgainstAnotherTarget_data();
    void openedRunJudgedAgainstAnotherTarget();
    void openRefusesABrokenFile();
    void largeSavedRunOpens();
    void runBeyondTheLimitRefused();
    void chartTabsShowTheReadings();
    void exportsPngAndPdf();
    void failedPdfExportKeepsTheOldReport();
    void liveModeReadsAgainAndSteps();
    void badSettingsSendNothing_data();
    void badSettingsSendNothing();
    void saveScreenshots();
};

void TstMeasureWindow::gammaErrorShowsInChartAndSummary_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<bool>("withinOne"); // average ΔE2000 below 1
    QTest::newRow("ideal") << QString() << 2.4 << true;
    QTest::newRow("gamma 2.2") << QStringLiteral("gamma=2.2") << 2.2 << false;
    QTest::newRow("gamma 2.6") << QStringLiteral("gamma=2.6") << 2.6 << false;
}

void TstMeasureWindow::gammaErrorShowsInChartAndSummary() {
    QFETCH(QString, display);
    QFETCH(double, gamma);
    QFETCH(bool, withinOne);
    MeasureRig r(display, QStringLiteral("grayscale-11"));
    QVERIFY(r.run());
    QCOMPARE(r.m->readings().size(), 11);

    // The gamma chart: the display's own at every step between black and white, the target's
    // 2.4 beside it.
    const ChartData &chart = r.m->charts().gamma;
    QCOMPARE(chart.steps.size(), 11);
    for (const QString &step :
         {QStringLiteral("20 %"), QStringLiteral("50 %"), QStringLiteral("90 %")}) {
        QVERIFY2(std::fabs(MeasuredAt(chart, step) - gamma) < 0.02,
                 qPrintable(QStringLiteral("%1: %2").arg(step).arg(MeasuredAt(chart, step))));
        QCOMPARE_LT(std::fabs(chart.series.at(1).points.at(chart.steps.indexOf(step)).y - 2.4),
                    1e-6);
    }
    const ResultSummary &s = r.m->results().summary;
    QCOMPARE_LT(std::fabs(s.averageGamma - gamma), 0.02);
    QCOMPARE(s.averageDeltaE < 1.0, withinOne);
    const QString summary = r.m->summaryLines().join(QLatin1Char('\n'));
    QVERIFY2(
        summary.contains(QStringLiteral("average gamma: %1 against 2.40").arg(gamma, 0, 'f', 2)),
        qPrintable(summary));
    // The readings' table filled row by row.
    const auto *table = r.m->findChild<QTableView *>(QStringLiteral("Readings_TV"))->model();
    QCOMPARE(table->rowCount(), 11);
    QCOMPARE(table->index(10, 0).data().toString(), QStringLiteral("gray 100 %"));
    QVERIFY(!table->index(10, 5).data().toString().isEmpty());
}

// A series without a white of its own reads one first: the table and the results have it, the grey
// charts keep to the series' own steps (a near-black chart is not stretched to 100 %).
void TstMeasureWindow::greyChartsLeaveOutTheReferenceWhite_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("steps"); // on the grey charts
    QTest::addColumn<QString>("highest");
    QTest::newRow("near-black") << "near-black" << 11 << "10 %";
    QTest::newRow("grayscale") << "grayscale-11" << 11 << "100 %";
}

void TstMeasureWindow::greyChartsLeaveOutTheReferenceWhite() {
    QFETCH(QString, series);
    QFETCH(int, steps);
    QFETCH(QString, highest);
    // Lifted shadows: judged on its measured white, the display is wrong in both series.
    MeasureRig r(QStringLiteral("eotf=gamma,gamma=2.2"), series);
    QVERIFY(r.run());
    const bool readsAWhite = steps < r.m->readings().size();
    QCOMPARE(r.m->readings().constFirst().patch == ReferenceWhiteName(), readsAWhite);
    for (const ChartData *chart :
         {&r.m->charts().luminance, &r.m->charts().gamma, &r.m->charts().deltaE}) {
        QCOMPARE(chart->steps.size(), steps);
        QCOMPARE(chart->steps.constLast(), highest);
        QCOMPARE(chart->series.at(0).points.size(), steps);
    }
    const ResultSummary &s = r.m->results().summary;
    QVERIFY(s.whiteMeasured);
    QVERIFY2(std::fabs(s.white - 100) < 1e-6, qPrintable(QString::number(s.white)));
    QCOMPARE_GT(s.maxDeltaE, 1.0);
    const QString summary = r.m->summaryLines().join(QLatin1Char('\n'));
    QVERIFY2(!summary.contains(QLatin1String("estimated")), qPrintable(summary));
}

// The table is updated cell by cell as readings come: after a run, and after another target
// judges the same readings again, each ΔE2000 cell says the result's value, and every cell's
// text fits its column (the columns widen as wider numbers arrive).
void TstMeasureWindow::tableFollowsTheResultsAndFits() {
    MeasureRig r(QStringLiteral("gamma=2.2,black=0.05"), QStringLiteral("grayscale-21"));
    auto *view = r.m->findChild<QTableView *>(QStringLiteral("Readings_TV"));
    const QAbstractItemModel *table = view->model();
    const int deltaE = table->columnCount() - 1;
    // A reading repaints its own row and the ΔE2000 figures it moved, never the whole table.
    QSignalSpy changed(table, &QAbstractItemModel::dataChanged);
    QVERIFY(r.run());
    QVERIFY(!changed.isEmpty());
    for (const QList<QVariant> &signal : changed) {
        const auto from = signal.at(0).value<QModelIndex>(), to = signal.at(1).value<QModelIndex>();
        QVERIFY2(from.row() == to.row() || (from.column() == deltaE && to.column() == deltaE),
                 qPrintable(QStringLiteral("rows %1 to %2, columns %3 to %4")
                                .arg(from.row())
                                .arg(to.row())
                                .arg(from.column())
                                .arg(to.column())));
    }
    QCOMPARE(table->headerData(deltaE, Qt::Horizontal).toString(), QStringLiteral("ΔE2000"));
    const auto check = [&](const char *when) {
        const QVector<ReadingResult> &rows = r.m->results().rows;
        QCOMPARE(table->rowCount(), rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const QString cell = table->index(i, deltaE).data().toString();
            QVERIFY2(std::fabs(cell.toDouble() - rows[i].deltaE) <= 0.005,
                     qPrintable(QStringLiteral("%1, row %2: %3 against %4")
                                    .arg(QLatin1String(when))
                                    .arg(i)
                                    .arg(cell)
                                    .arg(rows[i].deltaE)));
            for (int c = 0; c < table->columnCount(); ++c) {
                const QModelIndex index = table->index(i, c);
                // As the cell draws it: the room left by the style's margins and the grid line
                // the cell gives up, and the text elided when it does not fit that room.
                const int room =
                    view->columnWidth(c) -
                    2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) -
                    (view->showGrid() ? 1 : 0);
                const QString text = index.data().toString();
                QVERIFY2(view->fontMetrics().elidedText(text, Qt::ElideRight, room) == text,
                         qPrintable(QStringLiteral("%1: \"%2\" is wider than column %3")
                                        .arg(QLatin1String(when), index.data().toString())
                                        .arg(c)));
            }
        }
    };
    check("after the run");
    const QString before = table->index(10, deltaE).data().toString();
    Target sharp;
    sharp.eotf = Eotf::Gamma;
    sharp.gamma = 1.6; // far from the display's 2.2: larger, wider figures
    r.m->setTarget(sharp);
    QVERIFY(table->index(10, deltaE).data().toString() != before);
    check("against gamma 1.6");
}

void TstMeasureWindow::pauseAndStopLeaveTheLastAcknowledgedPatch() {
    MeasureRig r(QString(), QStringLiteral("grayscale-21"), 30);
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    QSignalSpy measured(r.m->loop(), &MeasurementLoop::patchMeasured);
    QSignalSpy paused(r.m->loop(), &MeasurementLoop::pausedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 3, 10000);
    r.m->togglePause();
    QTRY_COMPARE_WITH_TIMEOUT(paused.size(), 1, 10000);
    QVERIFY(paused.at(0).at(0).toBool());
    const int atPause = r.m->readings().size();
    const QStringList words = r.g.hxt.transcript;
    QTest::qWait(200); // paused: nothing more goes out or is read
    QCOMPARE(r.g.hxt.transcript, words);
    QCOMPARE(r.m->readings().size(), atPause);
    const Codes last = r.m->readings().last().codes;
    QCOMPARE(r.shown().red, last.red);
    QCOMPARE(r.shown().blue, last.blue);

    r.m->togglePause(); // resumes
    QTRY_VERIFY_WITH_TIMEOUT(r.m->readings().size() >= atPause + 2, 10000);
    QSignalSpy finished(r.m->loop(), &MeasurementLoop::finished);
    r.m->stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(!finished.at(0).at(0).toBool());
    QVERIFY(!r.m->running());
    QCOMPARE_LT(r.m->readings().size(), 21);
    // A stop while the next patch settles leaves that patch: shown whole, as acknowledged.
    const Series planned = FindSeries(QStringLiteral("grayscale-21")).series;
    const int measuredCount = r.m->readings().size();
    const Codes now = r.shown();
    QCOMPARE(now.red, now.green);
    QCOMPARE(now.blue, now.green);
    const int lastRead =
        PatchCodesIn(planned.patches.at(measuredCount - 1), HdmiRange::Standard).green;
    const int next = PatchCodesIn(planned.patches.at(measuredCount), HdmiRange::Standard).green;
    QVERIFY2(now.green == lastRead || now.green == next, qPrintable(QString::number(now.green)));
    QVERIFY2(r.m->statusText().contains(
                 QStringLiteral("ended after %1 of 21").arg(r.m->readings().size())),
             qPrintable(r.m->statusText()));
    const QStringList afterStop = r.g.hxt.transcript;
    QTest::qWait(100);
    QCOMPARE(r.g.hxt.transcript, afterStop);
}

// A stopped run is completed with its own settings, into the same readings an uninterrupted run
// gives; one reading measured again replaces only itself.
void TstMeasureWindow::resumeAndMeasureAgain() {
    MeasureRig whole(QStringLiteral("gamma=2.2"), QStringLiteral("grayscale"));
    QVERIFY(whole.run());
    const QVector<Reading> expected = whole.m->readings();
    QCOMPARE(expected.size(), 11);
    whole.m->close();

    MeasureRig r(QStringLiteral("gamma=2.2"), QStringLiteral("grayscale"), 30);
    auto *resume = r.m->findChild<QPushButton *>(QStringLiteral("Resume_PB"));
    auto *again = r.m->findChild<QPushButton *>(QStringLiteral("Again_PB"));
    QVERIFY(resume && again);
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    QSignalSpy measured(r.m->loop(), &MeasurementLoop::patchMeasured);
    QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 2, 10000);
    QSignalSpy stopped(r.m->loop(), &MeasurementLoop::finished);
    r.m->stop();
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, 10000);
    const int cut = r.m->readings().size();
    QVERIFY(cut < 11);
    QVERIFY(resume->isEnabled());

    // Other settings would mix two kinds of reading in one run.
    auto *patch = r.m->findChild<QComboBox *>(QStringLiteral("Patch_CB"));
    patch->setCurrentIndex(1);
    r.g.hxt.clearTranscript();
    QVERIFY(!r.m->resumeRun(&error));
    QVERIFY2(error.contains(QLatin1String("window: field")), qPrintable(error));
    QVERIFY(r.g.hxt.transcript.isEmpty());
    patch->setCurrentIndex(0);

    QVERIFY2(r.m->resumeRun(&error), qPrintable(error));
    QSignalSpy resumed(r.m->loop(), &MeasurementLoop::finished);
    QTRY_COMPARE_WITH_TIMEOUT(resumed.size(), 1, 20000);
    QVERIFY(resumed.at(0).at(0).toBool());
    QCOMPARE(r.g.hxt.transcript.count(QStringLiteral("UColorWin")), 11 - cut);
    QCOMPARE(r.m->readings().size(), 11);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(r.m->readings().at(i).patch, expected.at(i).patch);
        QCOMPARE(r.m->readings().at(i).xyz.Y, expected.at(i).xyz.Y);
    }
    QVERIFY(!resume->isEnabled());

    const QVector<Reading> before = r.m->readings();
    auto *table = r.m->findChild<QTableView *>(QStringLiteral("Readings_TV"));
    QVERIFY(!again->isEnabled());
    table->selectRow(4);
    QVERIFY(again->isEnabled());
    r.g.hxt.clearTranscript();
    QTest::qWait(5); // a later reading time than the first one's
    again->click();
    QSignalSpy retaken(r.m->loop(), &MeasurementLoop::finished);
    QTRY_COMPARE_WITH_TIMEOUT(retaken.size(), 1, 10000);
    QCOMPARE(r.g.hxt.transcript.count(QStringLiteral("UColorWin")), 1);
    QCOMPARE(r.m->readings().size(), 11);
    for (int i = 0; i < 11; ++i) {
        QCOMPARE(r.m->readings().at(i).xyz.Y, before.at(i).xyz.Y);
        if (i == 4)
            QVERIFY(r.m->readings().at(i).time > before.at(i).time);
        else
            QCOMPARE(r.m->readings().at(i).time, before.at(i).time);
    }
}

// While a run goes on, paused or not, the main window's menus, terminal and history list send
// nothing that could change the patch under the meter, and say why; after the run they work.
void TstMeasureWindow::runHoldsTheGenerator() {
    MeasureRig r(QString(), QStringLiteral("grayscale-21"), 30);
    Window1 &w = r.g.w;
    w.Color100_Action(1); // a history row to replay
    r.g.hxt.clearTranscript();
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    QSignalSpy measured(r.m->loop(), &MeasurementLoop::patchMeasured);
    QSignalSpy paused(r.m->loop(), &MeasurementLoop::pausedChanged);
    QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 1, 10000);
    r.m->togglePause();
    QTRY_COMPARE_WITH_TIMEOUT(paused.size(), 1, 10000);
    const QStringList words = r.g.hxt.transcript;
    const int rows = w.history()->rowCount();

    const QString held = QStringLiteral("Measuring in the Measure window: nothing else is sent "
                                        "until it stops.");
    w.Color75_Action(1);
    QCOMPARE(w.RxText->toPlainText(), held);
    w.RxText->clear();
    w.TxText->setText(QStringLiteral("CB75"));
    QTest::keyClick(w.TxText, Qt::Key_Return);
    QCOMPARE(w.RxText->toPlainText(), held);
    w.Send_PB_Action();
    QCOMPARE(r.g.rig.dialogs->messages.value(0), held);
    // The range buttons go back to the range the generator has.
    w.Range_RB[1]->click();
    QVERIFY(w.Range_RB[0]->isChecked());
    QCOMPARE(w.model()->range(), HdmiRange::Standard);
    QCOMPARE(r.g.hxt.transcript, words);
    QCOMPARE(w.history()->rowCount(), rows);

    QSignalSpy finished(r.m->loop(), &MeasurementLoop::finished);
    r.m->stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    r.g.hxt.clearTranscript();
    w.Color75_Action(1);
    QCOMPARE(r.g.hxt.transcript, QStringList{QStringLiteral("CB75")});
}

void TstMeasureWindow::closingMidRunEndsTheRun_data() {
    QTest::addColumn<int>("settle");
    // With no settle time the close nearly always falls on a reading under way.
    QTest::newRow("settle 0") << 0;
    QTest::newRow("settle 30 ms") << 30;
}

void TstMeasureWindow::closingMidRunEndsTheRun() {
    QFETCH(int, settle);
    MeasureRig r(QString(), QStringLiteral("grayscale-64"), settle);
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    QPointer<MeasurementLoop> loop = r.m->loop();
    QPointer<Meter> meter = r.m->meter();
    QSignalSpy measured(loop.data(), &MeasurementLoop::patchMeasured);
    QSignalSpy finished(loop.data(), &MeasurementLoop::finished);
    QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 2, 10000);
    QVERIFY(!r.g.w.session()->held().isEmpty());
    r.m->close();
    // Ended by the close itself, not by a later event: the reading under way is dropped.
    QCOMPARE(loop->state(), MeasurementLoop::State::Finished);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!r.m->running());
    QVERIFY2(r.g.w.session()->held().isEmpty(), qPrintable(r.g.w.session()->held()));
    QTRY_VERIFY(!meter); // the meter is gone with the run
    const QStringList words = r.g.hxt.transcript;
    const int count = measured.size();
    QTest::qWait(150);
    QCOMPARE(r.g.hxt.transcript, words);
    QCOMPARE(measured.size(), count);
    QCOMPARE(finished.size(), 1);
}

void TstMeasureWindow::closingMidRunEndsSpotread_data() {
    QTest::addColumn<int>("settle");
    QTest::addColumn<bool>("stopFirst"); // Stop, then the window closed
    for (int settle : {0, 50}) {
        const QByteArray at = " (settle " + QByteArray::number(settle) + " ms)";
        QTest::newRow("closed mid-reading" + at) << settle << false;
        QTest::newRow("stopped mid-reading, then closed" + at) << settle << true;
    }
}

// The stand-in takes a second for each reading, so the stop or close falls on one under way.
void TstMeasureWindow::closingMidRunEndsSpotread() {
    QFETCH(int, settle);
    QFETCH(bool, stopFirst);
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    qputenv("FAKE_SPOTREAD_SCENARIO", "slow");
    qputenv("FAKE_SPOTREAD_PIDS", pids.toLocal8Bit());
    MeasureRig r(QString(), QStringLiteral("grayscale-64"), settle);
    r.m->setSpotreadProgram(QStringLiteral(HXT_FAKE_SPOTREAD));
    r.m->findChild<QComboBox *>(QStringLiteral("Meter_CB"))->setCurrentIndex(1);
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    qunsetenv("FAKE_SPOTREAD_SCENARIO");
    qunsetenv("FAKE_SPOTREAD_PIDS");
    QPointer<MeasurementLoop> loop = r.m->loop();
    QSignalSpy measured(loop.data(), &MeasurementLoop::patchMeasured);
    QSignalSpy finished(loop.data(), &MeasurementLoop::finished);
    QTRY_VERIFY_WITH_TIMEOUT(measured.size() >= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!r.m->meter()->isReady(), 5000);
    const qint64 pid = readAll(pids).trimmed().toLongLong();
    QVERIFY(pid > 0);
    QVERIFY(!ProcessGone(pid));
    QVERIFY(!r.g.w.session()->held().isEmpty());
    if (stopFirst) {
        // Stop lets the reading under way finish: the patch on screen is measured as shown.
        r.m->stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(measured.size(), 2);
        QVERIFY(r.g.w.session()->held().isEmpty());
    }
    r.m->close();
    // The run has ended and the generator is free at once, the reading dropped.
    QCOMPARE(loop->state(), MeasurementLoop::State::Finished);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!r.m->running());
    QVERIFY2(r.g.w.session()->held().isEmpty(), qPrintable(r.g.w.session()->held()));
    if (!stopFirst)
        QVERIFY2(finished.at(0).at(1).toString().contains(QLatin1String("reading was dropped")),
                 qPrintable(finished.at(0).at(1).toString()));
    const int count = measured.size();
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 10000);
    QTest::qWait(100);
    QCOMPARE(measured.size(), count);
    QCOMPARE(finished.size(), 1);
}

void TstMeasureWindow::statusSaysTheMeterIsBeingLookedFor_data() {
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("found"); // the stand-in comes to its prompt (a second per reading)
    QTest::newRow("still looking") << QByteArray("hang") << false;
    QTest::newRow("found") << QByteArray("slow") << true;
}

// spotread can stay silent for its whole deadline while it looks for the meter: the status line
// says so meanwhile, not 0 % alone, and once the meter is found says the run again.
void TstMeasureWindow::statusSaysTheMeterIsBeingLookedFor() {
    QFETCH(QByteArray, scenario);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString pids = dir.filePath(QStringLiteral("pids"));
    qputenv("FAKE_SPOTREAD_SCENARIO", scenario);
    qputenv("FAKE_SPOTREAD_PIDS", pids.toLocal8Bit());
    MeasureRig r(QString(), QStringLiteral("grayscale-11"));
    r.m->setSpotreadProgram(QStringLiteral(HXT_FAKE_SPOTREAD));
    r.m->findChild<QComboBox *>(QStringLiteral("Meter_CB"))->setCurrentIndex(1);
    QStringList said;
    connect(r.m->run(), &MeasurementRun::message, r.m, [&] { said << r.m->statusText(); });
    QString error;
    QVERIFY2(r.m->start(&error), qPrintable(error));
    qunsetenv("FAKE_SPOTREAD_SCENARIO");
    qunsetenv("FAKE_SPOTREAD_PIDS");
    const QString waiting =
        QStringLiteral("Waiting for spotread to find the meter (up to %1 s)\u2026")
            .arg(SpotreadSettings().startupTimeoutMs / 1000.0);
    QTRY_VERIFY_WITH_TIMEOUT(said.contains(waiting), 5000);
    QVERIFY(r.m->running());
    if (found) {
        QTRY_VERIFY_WITH_TIMEOUT(r.m->meter()->isReady() || !r.m->readings().isEmpty(), 5000);
        QCOMPARE(r.m->statusText(), QStringLiteral("Measuring grayscale\u2026"));
    } else {
        QCOMPARE(r.m->statusText(), waiting);
        QVERIFY(!r.m->meter()->isReady());
    }
    const qint64 pid = readAll(pids).split('\n').value(0).trimmed().toLongLong();
    QVERIFY(pid > 0);
    r.m->close();
    QVERIFY(!r.m->running());
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(pid), 10000);
}

// The display model's field: its placeholder is whole at the size the window opens in, and its
// tool tip names every key the parser takes, each one accepted as the tip shows it.
void TstMeasureWindow::displayModelFieldExplainsItself() {
    MeasureRig r;
    r.m->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.m));
    auto *field = r.m->findChild<QLineEdit *>(QStringLiteral("Display_LE"));
    QVERIFY(field->isVisible());
    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.rect = field->rect();
    frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
    const QMargins margins = field->textMargins();
    // QLineEdit keeps two pixels clear on either side of its text.
    const int room =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field).width() -
        margins.left() - margins.right() - 4;
    const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
    QVERIFY2(needed <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, the field has %3")
                                            .arg(field->placeholderText())
                                            .arg(needed)
                                            .arg(room)));
    const QStringList tip = field->toolTip().split(QLatin1Char('\n'));
    QStringList keys;
    for (const QString &line : tip) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.left(eq).contains(QLatin1Char(' ')))
            keys << line.left(eq);
    }
    QVERIFY2(keys.size() >= 10, qPrintable(field->toolTip()));
    // An unknown key is refused with the list of the known ones: the tip has each of them.
    const QString refused = ParseDisplayModel(QStringLiteral("no-such-key=1")).error;
    const QString known = refused.section(QStringLiteral("(known: "), 1).chopped(1);
    QVERIFY2(!known.isEmpty(), qPrintable(refused));
    QStringList parserKeys = known.split(QStringLiteral(", "));
    std::sort(keys.begin(), keys.end());
    std::sort(parserKeys.begin(), parserKeys.end());
    QCOMPARE(keys, parserKeys);
}

void TstMeasureWindow::openedRunJudgedAgainstAnotherTarget_data() {
    QTest::addColumn<int>("eotf");
    QTest::addColumn<double>("gamma");
    QTest::addColumn<double>("targetGamma"); // the target's average over the grey steps
    QTest::addColumn<bool>("withinOne");     // average ΔE2000 below 1
    // Measured: a display of power gamma 2.2 with a black of 0.
    QTest::newRow("power 2.2") << int(Eotf::Gamma) << 2.2 << 2.2 << true;
    QTest::newRow("power 2.4") << int(Eotf::Gamma) << 2.4 << 2.4 << false;
    QTest::newRow("power 1.8") << int(Eotf::Gamma) << 1.8 << 1.8 << false;
    // BT.1886 on a black of 0 is the 2.4 power law.
    QTest::newRow("BT.1886") << int(Eotf::Bt1886) << 2.4 << 2.4 << false;
    // sRGB's linear toe pulls its effective gamma over these steps to about 2.2.
    QTest::newRow("sRGB") << int(Eotf::Srgb) << 2.4 << 2.2 << true;
}

void TstMeasureWindow::openedRunJudgedAgainstAnotherTarget() {
    QFETCH(int, eotf);
    QFETCH(double, gamma);
    QFETCH(double, targetGamma);
    QFETCH(bool, withinOne);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    {
        MeasureRig r(QStringLiteral("gamma=2.2,eotf=gamma"), QStringLiteral("grayscale-11"));
        QVERIFY(r.run());
        QString error;
        QVERIFY2(r.m->saveMeasurement(path, &error), qPrintable(error));
    }

    MeasureRig r;
    QString error;
    QVERIFY2(r.m->openMeasurement(path, &error), qPrintable(error));
    QCOMPARE(r.m->readings().size(), 11);
    Target target;
    target.eotf = Eotf(eotf);
    target.gamma = gamma;
    r.m->setTarget(target);
    QVERIFY(r.g.hxt.transcript.isEmpty()); // judged again without measuring

    const ResultSummary &s = r.m->results().summary;
    QCOMPARE_LT(std::fabs(s.averageGamma - 2.2), 0.02); // the readings did not change
    QVERIFY2(std::fabs(s.averageTargetGamma - targetGamma) < 0.1,
             qPrintable(QString::number(s.averageTargetGamma)));
    QVERIFY2((s.averageDeltaE < 1.0) == withinOne, qPrintable(QString::number(s.averageDeltaE)));
    // The charts follow: the target's curve on the gamma chart, the ΔE2000 bars.
    const ChartData &chart = r.m->charts().gamma;
    QVERIFY(std::fabs(chart.series.at(1).points.at(5).y - targetGamma) < 0.1);
    double largest = 0;
    for (const ChartPoint &p : r.m->charts().deltaE.series.at(0).points)
        largest = std::max(largest, p.y);
    QCOMPARE_LT(std::fabs(largest - s.maxDeltaE), 1e-9);
    // Saved again, the file carries the target chosen now.
    const QString again = dir.filePath(QStringLiteral("again.csv"));
    QVERIFY2(r.m->saveMeasurement(again, &error), qPrintable(error));
    const MeasureRead read = ReadMeasureCsv(again);
    QVERIFY2(read.ok, qPrintable(read.error));
    QCOMPARE(int(read.run.header.target.eotf), eotf);
    QCOMPARE(read.run.readings.size(), 11);
    QCOMPARE(read.run.readings.at(7).xyz.Y, r.m->readings().at(7).xyz.Y);
}

void TstMeasureWindow::openRefusesABrokenFile() {
    QTemporaryDir dir;
    MeasureRig r(QString(), QStringLiteral("grayscale-5"));
    QVERIFY(r.run());
    const int before = r.m->readings().size();
    const QString path = dir.filePath(QStringLiteral("broken.csv"));
    writeFile(path, "patch,nonsense\n1,2\n");
    QString error;
    QVERIFY(!r.m->openMeasurement(path, &error));
    QVERIFY(!error.isEmpty());
    // What was on screen stays.
    QCOMPARE(r.m->readings().size(), before);
}

// A saved run of 100 000 readings opens whole while the window's event loop turns, and its
// columns fit a figure wider than all others that lies in no row the widths are sampled from.
void TstMeasureWindow::largeSavedRunOpens() {
    constexpr int kRows = 100000;
    constexpr int kWide = 54321; // neither near the ends nor on the sampled spread
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    MeasureRun run = SyntheticRun(kRows);
    run.readings[kWide].xyz = {8000.123, 9876.5432, 9000.5};
    QString error;
    QVERIFY2(WriteMeasureCsv(path, run, &error), qPrintable(error));

    MeasureRig r;
    r.m->resize(1000, 700);
    r.m->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.m));
    // The window's timers run while the file is read, and its status says what it does.
    int ticks = 0;
    QString statusMeanwhile;
    QTimer tick;
    tick.setInterval(1);
    connect(&tick, &QTimer::timeout, r.m, [&] {
        if (ticks++ == 0)
            statusMeanwhile = r.m->statusText();
    });
    tick.start();
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(r.m->openMeasurement(path, &error), qPrintable(error));
    tick.stop();
    // Generous: the figure itself is the benchmark's.
    QCOMPARE_LT(clock.elapsed(), 30000);
    QCOMPARE_GT(ticks, 0);
    QVERIFY2(statusMeanwhile.startsWith(QStringLiteral("Opening ")), qPrintable(statusMeanwhile));
    QVERIFY2(r.m->statusText().startsWith(QStringLiteral("Opened ")),
             qPrintable(r.m->statusText()));
    QCOMPARE(r.m->readings().size(), kRows);
    QCOMPARE(r.m->results().rows.size(), kRows);
    QCOMPARE(r.m->charts().chromaticity.series.at(0).points.size(), kRows);

    auto *view = r.m->findChild<QTableView *>(QStringLiteral("Readings_TV"));
    const QAbstractItemModel *table = view->model();
    QCOMPARE(table->rowCount(), kRows);
    QCOMPARE(table->index(kRows - 1, 0).data().toString(), QStringLiteral("p%1").arg(kRows - 1));
    const QString wide = table->index(kWide, 5).data().toString();
    QCOMPARE(wide, QStringLiteral("9876.5432"));
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) +
                        (view->showGrid() ? 1 : 0);
    for (int c = 4; c <= 6; ++c) {
        const QString text = table->index(kWide, c).data().toString();
        QVERIFY2(view->fontMetrics().horizontalAdvance(text) + margins <= view->columnWidth(c),
                 qPrintable(QStringLiteral("\"%1\" is wider than column %2").arg(text).arg(c)));
    }
    // The view scrolls to the end and back without asking every row.
    view->scrollToBottom();
    QTest::qWait(1);
    QVERIFY(view->rowAt(view->viewport()->height() / 2) > kRows - 100);
}

// A run beyond the window's limit is refused with the reason before it is read, and what was on
// screen stays.
void TstMeasureWindow::runBeyondTheLimitRefused() {
    QTemporaryDir dir;
    MeasureRig r(QString(), QStringLiteral("grayscale-5"));
    QVERIFY(r.run());
    const QString small = dir.filePath(QStringLiteral("small.csv"));
    QString error;
    QVERIFY2(r.m->saveMeasurement(small, &error), qPrintable(error));
    // The last reading's row again and again, up to one past the limit.
    QByteArray data = readAll(small);
    const QByteArray row = data.mid(data.lastIndexOf('\n', data.size() - 2) + 1);
    for (int i = 5; i <= MeasureWindow::kMaxOpenedReadings; ++i)
        data += row;
    const QString path = dir.filePath(QStringLiteral("huge.csv"));
    writeFile(path, data);
    QVERIFY(!r.m->openMeasurement(path, &error));
    QVERIFY2(
        error.contains(QStringLiteral("%1 readings").arg(MeasureWindow::kMaxOpenedReadings + 1)),
        qPrintable(error));
    QVERIFY2(error.contains(QString::number(MeasureWindow::kMaxOpenedReadings)), qPrintable(error));
    QCOMPARE(r.m->readings().size(), 5);
    // One row fewer opens.
    data.chop(row.size());
    writeFile(path, data);
    QVERIFY2(r.m->openMeasurement(path, &error), qPrintable(error));
    QCOMPARE(r.m->readings().size(), MeasureWindow::kMaxOpenedReadings);
}

// A chart whose tab is not shown is drawn when it is: whichever tab was shown during the run or
// a measure-again, each chart shows the readings as they are when its tab comes up.
void TstMeasureWindow::chartTabsShowTheReadings() {
    MeasureRig r(QStringLiteral("red-gain=1.05,noise=0.01"), QStringLiteral("grayscale-11"));
    auto *tabs = r.m->findChild<QTabWidget *>(QStringLiteral("Tabs_TW"));
    QVERIFY(tabs);
    const auto same = [&](int chart) -> QString {
        const ChartData &want = *r.m->charts().all().at(chart);
        auto *widget = r.m->findChild<ChartWidget *>(QStringLiteral("Chart%1").arg(chart));
        if (!widget)
            return QStringLiteral("no chart %1").arg(chart);
        const ChartData &shown = widget->chartData();
        if (shown.series.size() != want.series.size())
            return QStringLiteral("chart %1: %2 series, %3 wanted")
                .arg(chart)
                .arg(shown.series.size())
                .arg(want.series.size());
        for (int s = 0; s < want.series.size(); ++s) {
            const QVector<ChartPoint> &a = shown.series[s].points, &b = want.series[s].points;
            if (a.size() != b.size())
                return QStringLiteral("chart %1 series %2: %3 points, %4 wanted")
                    .arg(chart)
                    .arg(s)
                    .arg(a.size())
                    .arg(b.size());
            for (int i = 0; i < a.size(); ++i)
                if (a[i].reading != b[i].reading)
                    return QStringLiteral("chart %1 series %2 point %3: \"%4\", \"%5\" wanted")
                        .arg(chart)
                        .arg(s)
                        .arg(i)
                        .arg(a[i].reading, b[i].reading);
        }
        return {};
    };
    tabs->setCurrentIndex(0); // the readings' table
    QVERIFY(r.run());
    for (int chart = 0; chart < 5; ++chart) {
        tabs->setCurrentIndex(chart + 1);
        QCOMPARE(same(chart), QString());
    }
    // White measured again under the last chart's tab: every chart follows it.
    QString error;
    QSignalSpy changed(r.m->run(), &MeasurementRun::readingChanged);
    QVERIFY2(r.m->measureAgain(10, &error), qPrintable(error));
    QSignalSpy finished(r.m->loop(), &MeasurementLoop::finished);
    QVERIFY(finished.wait(30000) || !finished.isEmpty());
    QCOMPARE(changed.size(), 1);
    for (int chart = 4; chart >= 0; --chart) {
        tabs->setCurrentIndex(chart + 1);
        QCOMPARE(same(chart), QString());
    }
    // The PNG is of the chart the tab shows, also from the readings' tab (the luminance chart).
    tabs->setCurrentIndex(0);
    QVERIFY2(r.m->measureAgain(10, &error), qPrintable(error));
    QSignalSpy again(r.m->loop(), &MeasurementLoop::finished);
    QVERIFY(again.wait(30000) || !again.isEmpty());
    QTemporaryDir dir;
    QVERIFY2(r.m->exportChartPng(dir.filePath(QStringLiteral("c.png")), &error), qPrintable(error));
    QCOMPARE(same(0), QString());
}

void TstMeasureWindow::exportsPngAndPdf() {
    QTemporaryDir dir;
    MeasureRig r(QStringLiteral("red-gain=1.05"), QStringLiteral("grayscale-11"));
    QVERIFY(r.run());
    QString error;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY2(r.m->exportChartPng(png, &error), qPrintable(error));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(1200, 800));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QVERIFY2(r.m->exportPdfReport(pdf, &error), qPrintable(error));
    const QByteArray bytes = readAll(pdf);
    QVERIFY(bytes.startsWith("%PDF"));
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") +
                 bytes.count("/Type /Page "),
             1);
    // Unwritable places fail with a reason instead of reporting success.
    const QString nowhere = dir.filePath(QStringLiteral("missing/report.pdf"));
    error.clear();
    QVERIFY(!r.m->exportPdfReport(nowhere, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!r.m->exportChartPng(dir.filePath(QStringLiteral("missing/c.png")), &error));
}

// A report that cannot be written whole (the disk fills: here a file size limit refuses the
// writes as a full disk would) is said so from the menu, and the report already there is kept
// as it was, with no part-written file left beside it.
void TstMeasureWindow::failedPdfExportKeepsTheOldReport() {
    QTemporaryDir dir;
    MeasureRig r(QStringLiteral("red-gain=1.05"), QStringLiteral("grayscale-11"));
    QVERIFY(r.run());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const QByteArray old = "%PDF-1.4 the report of yesterday's run\n" + QByteArray(8000, 'x');
    writeFile(pdf, old);
    QAction *exportPdf = r.m->findChild<QAction *>(QStringLiteral("ExportReportPdf"));
    QVERIFY(exportPdf);
    r.g.rig.dialogs->messages.clear();
    r.g.rig.dialogs->savePaths = {pdf};
    {
        FileSizeLimit full(4096);
        exportPdf->trigger();
    }
    QCOMPARE(r.g.rig.dialogs->messages.size(), 1);
    const QString message = r.g.rig.dialogs->messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("The report could not be saved: ")) &&
                 message.size() > 32,
             qPrintable(message));
    QVERIFY2(!r.m->statusText().contains(QStringLiteral("Saved")), qPrintable(r.m->statusText()));
    QCOMPARE(readAll(pdf), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});

    // With room again the same export replaces it.
    r.g.rig.dialogs->savePaths = {pdf};
    exportPdf->trigger();
    QCOMPARE(r.g.rig.dialogs->messages.size(), 1);
    QVERIFY(readAll(pdf).startsWith("%PDF"));
    QVERIFY(readAll(pdf) != old);
    QVERIFY2(r.m->statusText().startsWith(QStringLiteral("Saved")), qPrintable(r.m->statusText()));
}

void TstMeasureWindow::liveModeReadsAgainAndSteps() {
    MeasureRig r(QStringLiteral("red-gain=1.05"), QStringLiteral("grayscale-11"));
    r.m->findChild<QComboBox *>(QStringLiteral("LivePatch_CB"))->setCurrentIndex(10);
    QSignalSpy live(r.m, &MeasureWindow::liveReading);
    QString error;
    QVERIFY2(r.m->startLive(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(live.size() >= 3, 10000);
    const LiveReading white = live.last().at(0).value<LiveReading>();
    QCOMPARE(white.patch, QStringLiteral("gray 100 %"));
    QCOMPARE(white.steps, 11);
    // A red 5 % too strong stands out of the balance; the others stay together.
    QVERIFY2(white.balance.r > white.balance.g + 3, qPrintable(QString::number(white.balance.r)));
    QCOMPARE_LT(std::fabs(white.balance.g - white.balance.b), 0.5);
    QVERIFY(std::isfinite(white.cct) && std::isfinite(white.deltaE));
    // The patch held is the one read.
    QCOMPARE(r.shown().green, PercentToCode(100, HdmiRange::Standard));

    r.m->stepLive(-5);
    QTRY_VERIFY_WITH_TIMEOUT(live.last().at(0).value<LiveReading>().step == 5, 10000);
    const int atStep = live.size();
    QTRY_VERIFY_WITH_TIMEOUT(live.size() >= atStep + 2, 10000);
    QCOMPARE(live.last().at(0).value<LiveReading>().patch, QStringLiteral("gray 50 %"));
    QCOMPARE(r.shown().green, PercentToCode(50, HdmiRange::Standard));

    QSignalSpy ended(r.m, &MeasureWindow::liveChanged);
    r.m->stopLive();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
    QVERIFY(!r.m->liveRunning());
    const int count = live.size();
    QTest::qWait(100);
    QCOMPARE(live.size(), count);
}

void TstMeasureWindow::badSettingsSendNothing_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("series");
    QTest::newRow("display model") << QStringLiteral("gamma=9") << QStringLiteral("grayscale");
    QTest::newRow("series") << QString() << QStringLiteral("no-such-series");
}

void TstMeasureWindow::badSettingsSendNothing() {
    QFETCH(QString, display);
    QFETCH(QString, series);
    MeasureRig r(display, series);
    QString error;
    QVERIFY(!r.m->start(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!r.m->startLive(&error));
    QVERIFY(!r.m->running());
    QVERIFY(r.g.hxt.transcript.isEmpty());
}

// Pictures of the window on each of its tabs after a 21-step grayscale of a display with faults
// to show, and of live mode, for looking at (clipped or overlapping text) and for the README.
void TstMeasureWindow::saveScreenshots() {
    const QString dir = qEnvironmentVariable("HXT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("HXT_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    MeasureRig r(QStringLiteral("gamma=2.3,red-gain=1.03,blue-offset=0.002,black=0.05"),
                 QStringLiteral("grayscale-21"));
    r.m->resize(1180, 720);
    r.m->show();
    QVERIFY(QTest::qWaitForWindowExposed(r.m));
    QVERIFY(r.run());
    auto *tabs = r.m->findChild<QTabWidget *>(QStringLiteral("Tabs_TW"));
    for (int i = 0; i < tabs->count() - 1; ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(50);
        QVERIFY(r.m->grab().save(QStringLiteral("%1/measure-tab%2.png").arg(dir).arg(i)));
    }
    tabs->setCurrentIndex(tabs->count() - 1);
    r.m->findChild<QComboBox *>(QStringLiteral("LivePatch_CB"))->setCurrentIndex(20);
    QSignalSpy live(r.m, &MeasureWindow::liveReading);
    QString error;
    QVERIFY2(r.m->startLive(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(live.size() >= 2, 10000);
    QTest::qWait(50);
    QVERIFY(r.m->grab().save(QStringLiteral("%1/measure-live.png").arg(dir)));
    r.m->stopLive();
    QVERIFY(r.m->exportPdfReport(QStringLiteral("%1/measure-report.pdf").arg(dir), &error));
}

QTEST_MAIN(TstMeasureWindow)
#include "tst_measurewindow.moc"
