#pragma once

// Live mode: one patch held on the generator while the meter reads it again and again, each
// reading judged at once, for a calibrator adjusting the display's controls. The patch can be
// moved through a series while it runs; the move takes effect after the reading under way.
#include "measure/LiveFeed.h"
#include "measure/Results.h"
#include "meter/MeasurementLoop.h"
#include "meter/Meter.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class GeneratorSession;

class LiveMeasurement : public QObject {
    Q_OBJECT
public:
    LiveMeasurement(GeneratorSession *session, Meter *meter, QObject *parent = nullptr);

    // Shows patches[step] and reads it until stop(); false with the reason and nothing sent
    // when the patches or settings cannot be shown.
    bool start(const QVector<Patch> &patches, int step, const LoopSettings &settings,
               HdmiRange range, QString *error);
    void setTarget(const Target &target, const Reference &reference);
    // Moves to another patch of the series (clamped to it) after the reading under way.
    void setStep(int step);
    void stop();
    bool isRunning() const { return running_; }
    int step() const { return step_; }
    // The step a move asked for will show, else the one shown.
    int stepAhead() const { return pendingStep_ >= 0 ? pendingStep_ : step_; }
    int steps() const { return patches_.size(); }

signals:
    void liveReading(const LiveReading &reading);
    void stepChanged(int step);
    void instruction(const QString &text);
    // Live mode ended: by stop() (empty message) or by a failure it names.
    void finished(const QString &message);

private:
    void show();
    void readNow();
    void onReading(const MeterReading &reading);
    void onFailed(const QString &reason);
    void finish(const QString &message);

    QPointer<GeneratorSession> session_;
    QPointer<Meter> meter_;
    QVector<Patch> patches_;
    LoopSettings settings_;
    HdmiRange range_ = HdmiRange::Standard;
    Target target_;
    Reference reference_;
    QTimer settle_;
    int step_ = 0;
    int pendingStep_ = -1;
    bool running_ = false;
    bool reading_ = false;
    bool showing_ = false; // a patch's words are out
    bool opening_ = false;
    bool stopRequested_ = false;
    bool windowSent_ = false;
    int count_ = 0;
};
