#pragma once

// The measurement window: meter, series, target and patch settings, a run with its progress,
// the readings as they come, the charts with their tables, live mode for adjusting a display,
// and the files: the measurement saved and opened again, the charts as PNG, the PDF report.
#include "measure/MeasureFile.h"
#include "measurewindow/MeasureCharts.h"
#include "meter/MeasurementRun.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ChartWidget;
class Dialogs;
class GeneratorSession;
class LiveBalanceBars;
class LiveFeed;
class Meter;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class ReadingsTableModel;
class SpotreadUsageReader;

class MeasureWindow : public QWidget {
    Q_OBJECT
public:
    MeasureWindow(GeneratorSession *session, Dialogs *dialogs, QWidget *parent = nullptr);
    ~MeasureWindow() override;

    // The spotread to run; empty: spotread on PATH.
    void setSpotreadProgram(const QString &path) { spotreadProgram_ = path; }
    MeasurementRun *run() const { return run_; }

    bool start(QString *error = nullptr);
    // A run that ended early: the patches it did not reach, with the run's own settings.
    bool resumeRun(QString *error = nullptr);
    // The patch of a table row measured again; its reading is replaced.
    bool measureAgain(int row, QString *error = nullptr);
    void togglePause();
    void stop();
    bool running() const { return run_->running(); }

    bool startLive(QString *error = nullptr);
    void stopLive();
    // Moves live mode through the series by `delta` patches; nothing when it does not run.
    void stepLive(int delta);
    bool liveRunning() const { return run_->liveRunning(); }
    const LiveReading &lastLiveReading() const { return lastLive_; }
    // Where live mode is published for followers (the web remote), whose step requests it
    // takes; the feed outlives this window.
    void setLiveFeed(LiveFeed *feed);

    Target target() const;
    void setTarget(const Target &target);

    // A saved run of more readings than this is refused before it is read: the window holds
    // and charts every reading, and a run this long is a file gone wrong, not a measurement.
    static constexpr int kMaxOpenedReadings = MeasurementRun::kMaxOpenedReadings;
    bool openMeasurement(const QString &path, QString *error);
    bool saveMeasurement(const QString &path, QString *error) const;
    // The chart of the current tab (the luminance chart from the readings' tab).
    bool exportChartPng(const QString &path, QString *error) const;
    bool exportPdfReport(const QString &path, QString *error) const;

    const QVector<Reading> &readings() const { return run_->readings(); }
    const Results &results() const { return run_->results(); }
    const MeasureChartSet &charts() const { return charts_; }
    QStringList summaryLines() const;
    MeasurementLoop *loop() const { return run_->loop(); }
    Meter *meter() const { return run_->meter(); }
    QString statusText() const;

signals:
    void liveReading(const LiveReading &reading);
    void liveChanged(bool running);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void buildControls();
    QWidget *buildLivePage();
    void showMeterPage();
    void showTargetControls();
    void readArgyllLists();
    void fillCorrections();
    // The meter the controls choose, ready in the run.
    bool prepareMeter(QString *error);
    LoopSettings loopSettings() const;
    int selectedRow() const;
    void onReading(int row);
    void onResultsReset();
    void onProgress(int done, int total, double secondsLeft);
    void onInstruction(const QString &text);
    void onLiveReading(const LiveReading &reading);
    void onLiveFinished(const QString &why);
    // The results judged against the target the controls show.
    void recompute();
    // The results and charts as they are, onto the charts, the table and the summary.
    void showResults();
    // The chart of that tab (from 0, after the readings' tab) given the charts as they are.
    void showChart(int index) const;
    // Without judging again.
    void setTargetControls(const Target &target);
    void fillTable();
    void showSummary();
    void showState();
    void setStatus(const QString &text);
    // What a run started now would be.
    MeasureHeader header() const;

    void openAction();
    void saveAction();
    void exportPngAction();
    void exportPdfAction();

    GeneratorSession *session_;
    Dialogs *dialogs_;
    QString spotreadProgram_;
    MeasurementRun *run_ = nullptr;
    QPointer<SpotreadUsageReader> usage_;
    QPointer<LiveFeed> feed_;

    MeasureChartSet charts_;
    // Charts an opened run's worker drew, taken instead of drawing them again.
    std::shared_ptr<MeasureChartSet> openedCharts_;
    LiveReading lastLive_;

    QComboBox *Meter_CB = nullptr;
    QStackedWidget *MeterPages = nullptr;
    QLineEdit *Display_LE = nullptr;
    QComboBox *SpotPort_CB = nullptr;
    QComboBox *DisplayType_CB = nullptr;
    QComboBox *Correction_CB = nullptr;
    QPushButton *ReadLists_PB = nullptr;
    QComboBox *Series_CB = nullptr;
    QComboBox *Target_CB = nullptr;
    QDoubleSpinBox *Gamma_SB = nullptr;
    QComboBox *Patch_CB = nullptr;
    QComboBox *WindowSize_CB = nullptr;
    QSpinBox *Settle_SB = nullptr;
    QPushButton *Start_PB = nullptr;
    QPushButton *Pause_PB = nullptr;
    QPushButton *Stop_PB = nullptr;
    QPushButton *Resume_PB = nullptr;
    QPushButton *Again_PB = nullptr;
    QProgressBar *Progress_PB = nullptr;
    QLabel *TimeLeft_L = nullptr;
    QLabel *Status_L = nullptr;
    QLabel *Summary_L = nullptr;
    QTabWidget *Tabs_TW = nullptr;
    QTableView *Readings_TV = nullptr;
    ReadingsTableModel *readingsModel_ = nullptr;
    int tableMeasured_ = -1; // the readings the columns were sized to; -1: size them afresh
    QVector<ChartWidget *> charts_w_;
    mutable QVector<bool> chartShown_; // each chart has the charts as they are
    QCheckBox *LogScale_CK = nullptr;
    QPushButton *Live_PB = nullptr;
    QComboBox *LivePatch_CB = nullptr;
    QPushButton *PrevStep_PB = nullptr;
    QPushButton *NextStep_PB = nullptr;
    QLabel *LiveY_L = nullptr;
    QLabel *LiveXy_L = nullptr;
    QLabel *LiveCct_L = nullptr;
    QLabel *LiveDeltaE_L = nullptr;
    LiveBalanceBars *LiveBalance = nullptr;
    QAction *save_ = nullptr;
    QAction *exportPng_ = nullptr;
    QAction *exportPdf_ = nullptr;
};

// The RGB balance of the live reading as three bars around 100 %, large enough to read from the
// display being adjusted.
class LiveBalanceBars : public QWidget {
    Q_OBJECT
public:
    explicit LiveBalanceBars(QWidget *parent = nullptr);
    void setBalance(const Rgb &balance);
    const Rgb &balance() const { return balance_; }
    QSize sizeHint() const override { return {360, 200}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Rgb balance_{qQNaN(), qQNaN(), qQNaN()};
};
