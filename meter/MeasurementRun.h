#pragma once

// A measurement without a window: the meter made from settings, the checks before a run, the
// run with pause, stop, resume and measuring rows again, live mode, the readings with their
// results kept up to date, the run's files, and the generator held while it measures. The
// Measure window and `hxt2416 measure` present it and ask it; neither measures by itself.
#include "measure/DisplayModel.h"
#include "measure/MeasureFile.h"
#include "measure/Results.h"
#include "measure/Series.h"
#include "meter/LiveMeasurement.h"
#include "meter/MeasurementLoop.h"
#include "meter/SpotreadMeter.h"

#include <QObject>
#include <QPointer>

#include <functional>

class GeneratorSession;
class Meter;

// Which meter reads the patches.
struct MeterSettings {
    enum class Kind { Simulated, Spotread };
    Kind kind = Kind::Simulated;
    DisplayModel display; // the simulated meter's display
    SpotreadSettings spotread;
};

// "1:05": minutes and seconds of a time left, rounded up so that "0:00" means done; "–" when
// it is not known.
QString DurationText(double seconds);

class MeasurementRun : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Paused, Live };
    Q_ENUM(State)

    explicit MeasurementRun(GeneratorSession *session, QObject *parent = nullptr);
    ~MeasurementRun() override;

    // What other senders are told while a run or live mode holds the generator; empty: the
    // generator is not held.
    void setHoldReason(const QString &reason) { holdReason_ = reason; }
    // The traffic log's sequence number before the run: its words are numbered on from it.
    void setSequenceBase(qint64 base) { sequenceBase_ = base; }

    // The meter for `settings`, kept while they stay the same (an open spotread keeps its
    // calibration between runs); false with the reason.
    bool prepareMeter(const MeterSettings &settings, QString *error);
    // Closes the meter (spotread's process ends now).
    void endMeter();
    Meter *meter() const { return meter_; }
    MeasurementLoop *loop() const { return loop_; }
    LiveMeasurement *live() const { return live_; }

    // Why nothing can be measured now, whatever the settings; empty when it can.
    QString whyNoRunNow() const;

    // A new run of `series`: the readings so far are dropped. `header` says what the run is
    // (its meter, range and patch are filled in here).
    bool start(const Series &series, const LoopSettings &settings, const MeasureHeader &header,
               QString *error);
    // The patches a run that ended early did not reach, with the run's own settings; `now` is
    // the header the settings chosen now would give.
    bool resume(const LoopSettings &settings, const MeasureHeader &now, QString *error);
    // The patch of `row` measured again; its reading is replaced.
    bool measureAgain(int row, const LoopSettings &settings, const MeasureHeader &now,
                      QString *error);
    void togglePause();
    // Ends a run after the patch under way, and live mode.
    void stop();
    // Ends a run now, without the reading under way.
    void abort(const QString &why);
    // The user did what the meter asked.
    void proceed();

    State state() const;
    bool running() const { return running_; }
    bool liveRunning() const { return live_ && live_->isRunning(); }
    bool opening() const { return opening_; }

    // Shows patches[step] and reads it until stop().
    bool startLive(const QVector<Patch> &patches, int step, const LoopSettings &settings,
                   QString *error);
    // Moves live mode to `step` (clamped to the series) after the reading under way.
    void setLiveStep(int step);

    const QVector<Patch> &planned() const { return planned_; }
    const QVector<Reading> &readings() const { return readings_; }
    const Results &results() const { return results_; }
    const MeasureHeader &header() const { return header_; }
    HdmiRange range() const { return range_; }
    const Target &target() const { return target_; }
    // Judges every reading again, once; nothing when the target is the same.
    void setTarget(const Target &target);
    // The last run's white and black, which live mode judges against.
    Reference reference() const;

    // The readings with the target chosen now.
    bool save(const QString &path, QString *error) const;
    // A run of more readings than this is refused before it is read: a run this long is a file
    // gone wrong, not a measurement.
    static constexpr int kMaxOpenedReadings = 200000;
    // Reads a saved run on a worker thread while the event loop goes on (user input waits). The
    // target is the file's, passed through `fitTarget` on the worker; `alsoOnWorker` does
    // further work on the opened run there (the window's charts).
    using OpenedWork =
        std::function<void(const QVector<Patch> &planned, const QVector<Reading> &readings,
                           const Results &results, HdmiRange range)>;
    bool open(const QString &path, QString *error,
              const std::function<Target(const Target &)> &fitTarget = {},
              const OpenedWork &alsoOnWorker = {});

signals:
    void readingAdded(int row);
    void readingChanged(int row);
    // Everything changed: a new run, an opened file, another target.
    void resultsReset();
    void stateChanged(MeasurementRun::State state);
    void progress(int done, int total, double secondsLeft);
    // What happened, for a status line.
    void message(const QString &text);
    // The meter's Meter::waiting(), also given to message() as a sentence.
    void meterWaiting(const QString &text);
    // A run ended: `completed`, or why not.
    void finished(bool completed, const QString &why);
    void instruction(const QString &text);
    void liveReading(const LiveReading &reading);
    void liveStepChanged(int step);
    // Live mode ended: by stop() (empty) or by a failure it names.
    void liveFinished(const QString &why);

private:
    // whyNoRunNow(), or that there is no meter.
    QString whyNoMeasuringNow() const;
    bool checkRun(const MeasureHeader &now, const LoopSettings &settings, QString *problem) const;
    bool measureRows(const QVector<int> &rows, const LoopSettings &settings,
                     const MeasureHeader &now, QString *error);
    bool startPatches(const Series &series, const QVector<int> &rows, const LoopSettings &settings,
                      QString *error);
    void onPatchMeasured(const MeasuredPatch &patch);
    void onFinished(bool completed, const QString &why);
    void changed();
    void hold(bool on);

    QPointer<GeneratorSession> session_;
    QPointer<GeneratorSession> heldSession_;
    QString holdReason_;
    qint64 sequenceBase_ = 0;

    QPointer<Meter> meter_;
    QString meterKey_;
    // The meter's waiting sentence while it is the last message, and the message it covered,
    // given again once the meter is ready.
    QString waitingSentence_;
    QString coveredMessage_;
    QPointer<MeasurementLoop> loop_;
    QPointer<LiveMeasurement> live_;

    QVector<Patch> planned_;
    QVector<int> runRows_; // the row of each patch of the run under way
    QVector<Reading> readings_;
    Results results_;
    Target target_;
    MeasureHeader header_;
    HdmiRange range_ = HdmiRange::Standard;
    bool running_ = false;
    bool opening_ = false;
};
