#pragma once

#include "measure/Results.h"
#include "measure/Series.h"
#include "meter/Meter.h"
#include "protocol/Levels.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

class GeneratorSession;
struct ExchangeRecord;

// How each patch is shown and read.
struct LoopSettings {
    bool field = false;        // a full field instead of a window
    double windowPercent = 10; // one of the generator's window sizes (WindowSizePercents)
    int settleMs = 0;          // after the generator's "OK", before the reading
    // Read again until two readings in a row agree within `stableTolerance` (a fraction of Y,
    // and of X and Z), at most `maxReadings` readings per patch.
    bool untilStable = false;
    double stableTolerance = 0.01;
    int maxReadings = 5;
    // A full field of `insertPercent` grey shown for `insertHoldMs` every `insertEveryPatches`
    // patches and/or every `insertEverySeconds` seconds (0: never), so that a display's
    // brightness limiter sees a steady average picture level.
    int insertEveryPatches = 0;
    int insertEverySeconds = 0;
    double insertPercent = 50;
    int insertHoldMs = 1000;
    // A stop waits this long for the reading under way, then ends the run without it.
    int stopWaitMs = 10000;
};

// Why the settings or the series cannot be measured; empty when they can. Nothing may be sent
// for a measurement this refuses.
QString CheckMeasurement(const Series &series, const LoopSettings &settings, HdmiRange range);

// The words that show one patch as 10-bit codes: the user colour window or field.
QStringList PatchWords(const Codes &codes, bool field);
// The window size's word, empty for a size the generator does not have.
QString WindowSizeWord(double percent);

// One patch measured: the raw reading with what showed it, and the meter's own line.
struct MeasuredPatch {
    int index = 0;
    Reading reading;
    QString meterLine;
    int readings = 1;   // taken for this patch (more than one when waiting for stability)
    bool stable = true; // false: the last two readings never agreed
};

// The measurement: for each patch its words, each waited for ("OK"), the settle time, the
// reading. Runs on the event loop; pause(), resume() and stop() take effect between patches,
// so the generator always shows a patch it acknowledged whole. An "ER", a lost port or a meter
// failure ends the run with a message; so does a meter closed or gone while a reading is under
// way, so a run never waits for a reading that cannot come.
class MeasurementLoop : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Paused, Finished };
    // Why the last run ended.
    enum class EndCause { Completed, Stopped, GeneratorError, PortLost, TimedOut, NotSent, Meter };

    MeasurementLoop(GeneratorSession *session, Meter *meter, QObject *parent = nullptr);
    ~MeasurementLoop() override;

    // The traffic log's sequence number of the last exchange before the run: the run's words
    // are numbered on from it.
    void setSequenceBase(qint64 base) { sequence_ = base; }
    qint64 sequence() const { return sequence_; }

    // Checks everything first (CheckMeasurement); false with the reason and nothing sent, else
    // the run starts (opening the meter when it is not ready).
    bool start(const Series &series, const LoopSettings &settings, QString *error);
    void pause();
    void resume();
    // Ends the run after the patch under way has been read, or without that reading when the
    // meter does not give it within the settings' stopWaitMs (or is closed meanwhile).
    void stop();
    // Ends the run now, without waiting for a reading (a meter that waits for a user who is not
    // there, an interrupt).
    void abort(const QString &why);

    State state() const { return state_; }
    EndCause endCause() const { return endCause_; }
    const QVector<MeasuredPatch> &measured() const { return measured_; }
    const Series &series() const { return series_; }
    HdmiRange range() const { return range_; }
    // Time spent per patch so far, for the time left.
    double averagePatchMs() const;
    // The meter's results nobody asked for during the run (late or repeated ones), never stored
    // as readings; the latest few.
    const QStringList &discardedResults() const { return discarded_; }

signals:
    void patchMeasured(const MeasuredPatch &patch);
    void progress(int done, int total);
    void instruction(const QString &text); // from the meter
    void pausedChanged(bool paused);
    // The meter gave a result nobody asked for; it was not stored.
    void discarded(const QString &line);
    // `completed`: every patch was measured; otherwise `message` says why the run ended.
    void finished(bool completed, const QString &message);

private:
    void next();
    bool sendWords(const QStringList &words, QVector<qint64> *sequences);
    void onSettled();
    void onReading(const MeterReading &reading);
    void onMeterFailed(const QString &reason);
    void onStopWaitOver();
    void onMeterGone();
    void accept(const MeterReading &reading, bool stable);
    void finish(EndCause cause, const QString &message);
    bool insertionDue() const;

    QPointer<GeneratorSession> session_;
    QPointer<Meter> meter_;
    Series series_;
    LoopSettings settings_;
    HdmiRange range_ = HdmiRange::Standard;
    State state_ = State::Idle;
    EndCause endCause_ = EndCause::Completed;
    int index_ = 0;
    bool stopRequested_ = false;
    bool pauseRequested_ = false;
    bool waitingForMeter_ = false; // open() sent, ready() not yet
    bool reading_ = false;         // a read() is outstanding
    bool sending_ = false;         // a word is out, waited for in a nested event loop
    bool windowSent_ = false;
    QTimer settle_;
    QTimer hold_;
    QTimer stopWait_;
    QElapsedTimer runClock_;
    qint64 lastInsertionMs_ = 0;
    int sinceInsertion_ = 0;
    qint64 sequence_ = 0;
    QVector<qint64> patchSequences_;
    QVector<MeterReading> patchReadings_;
    QString stopMessage_;
    QVector<MeasuredPatch> measured_;
    QStringList discarded_;
};
