#include "meter/LiveMeasurement.h"

#include "session/Exchange.h"
#include "session/GeneratorSession.h"

#include <cmath>

LiveMeasurement::LiveMeasurement(GeneratorSession *session, Meter *meter, QObject *parent)
    : QObject(parent), session_(session), meter_(meter) {
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &LiveMeasurement::readNow);
    if (meter) {
        connect(meter, &Meter::reading, this, &LiveMeasurement::onReading);
        connect(meter, &Meter::failed, this, &LiveMeasurement::onFailed);
        connect(meter, &Meter::instruction, this, [this](const QString &text) {
            if (running_)
                emit instruction(text);
        });
        connect(meter, &Meter::ready, this, [this] {
            if (!running_ || !opening_)
                return;
            opening_ = false;
            readNow();
        });
    }
}

bool LiveMeasurement::start(const QVector<Patch> &patches, int step, const LoopSettings &settings,
                            HdmiRange range, QString *error) {
    Series series{QStringLiteral("live"), patches};
    QString problem = running_ ? QStringLiteral("live mode is already running")
                               : CheckMeasurement(series, settings, range);
    if (problem.isEmpty() && (!session_ || !meter_))
        problem = QStringLiteral("no generator or no meter");
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    patches_ = patches;
    settings_ = settings;
    range_ = range;
    step_ = qBound(0, step, patches_.size() - 1);
    pendingStep_ = -1;
    running_ = true;
    stopRequested_ = false;
    windowSent_ = false;
    count_ = 0;
    // Sending waits in a nested event loop: the start returns first, so that a caller sees the
    // mode running before any reading or failure arrives.
    QTimer::singleShot(0, this, &LiveMeasurement::show);
    return true;
}

void LiveMeasurement::setTarget(const Target &target, const Reference &reference) {
    target_ = target;
    reference_ = reference;
}

void LiveMeasurement::setStep(int step) {
    if (patches_.isEmpty())
        return;
    step = qBound(0, step, patches_.size() - 1);
    if (!running_ || step == step_)
        return;
    pendingStep_ = step;
    // Between readings (waiting to settle) the move is made at once; during a reading, while the
    // meter opens or while a patch's words are out, after that.
    if (!reading_ && !opening_ && !showing_) {
        settle_.stop();
        step_ = pendingStep_;
        pendingStep_ = -1;
        show();
    }
}

void LiveMeasurement::stop() {
    if (!running_)
        return;
    // A reading under way is let finish: the meter is left at its prompt, ready for a run. A
    // meter that does not answer in time (or is closed) ends live mode without it.
    if (reading_) {
        if (!stopRequested_) {
            stopRequested_ = true;
            const int count = count_;
            QTimer::singleShot(settings_.stopWaitMs, this, [this, count] {
                if (running_ && stopRequested_ && reading_ && count_ == count)
                    finish(QString());
            });
        }
        return;
    }
    finish(QString());
}

void LiveMeasurement::show() {
    if (!running_)
        return;
    if (stopRequested_) {
        finish(QString());
        return;
    }
    QStringList words;
    if (!settings_.field && !windowSent_)
        words << WindowSizeWord(settings_.windowPercent);
    words << PatchWords(PatchCodesIn(patches_[step_], range_), settings_.field);
    // A read queued before the move would measure the patch being replaced: none starts while
    // the words are out (they wait in a nested loop).
    showing_ = true;
    for (const QString &word : words) {
        if (!session_) {
            showing_ = false;
            finish(QStringLiteral("the generator's session ended"));
            return;
        }
        const ExchangeRecord record = session_->send(word);
        if (!running_) {
            showing_ = false;
            return; // stopped while the word was out
        }
        if (record.outcome != ExchangeOutcome::Ok) {
            showing_ = false;
            finish(QStringLiteral("the generator did not show \"%1\": %2")
                       .arg(word, OutcomeName(record.outcome)));
            return;
        }
    }
    showing_ = false;
    windowSent_ = true;
    emit stepChanged(step_);
    if (pendingStep_ >= 0) {
        // Moved again while the words were out: on to that patch before reading.
        step_ = pendingStep_;
        pendingStep_ = -1;
        QTimer::singleShot(0, this, &LiveMeasurement::show);
        return;
    }
    settle_.start(settings_.settleMs);
}

void LiveMeasurement::readNow() {
    // While a patch's words are out the settle timer, started after them, reads instead.
    if (!running_ || !meter_ || showing_)
        return;
    if (stopRequested_) {
        finish(QString());
        return;
    }
    if (!meter_->isReady()) {
        if (!opening_) {
            opening_ = true;
            meter_->open();
        }
        return;
    }
    reading_ = true;
    meter_->read();
}

void LiveMeasurement::onReading(const MeterReading &meterReading) {
    if (!running_ || !reading_)
        return;
    reading_ = false;
    const Patch &patch = patches_[step_];
    Reading reading;
    reading.patch = patch.name;
    reading.percent = PatchPercent(patch, range_);
    reading.codes = PatchCodesIn(patch, range_);
    reading.xyz = meterReading.xyz;
    reading.time = meterReading.time;
    LiveReading live = JudgeLiveReading(reading, target_, reference_);
    live.step = step_;
    live.steps = patches_.size();
    live.count = ++count_;
    emit liveReading(live);
    if (!running_)
        return;
    if (stopRequested_) {
        finish(QString());
    } else if (pendingStep_ >= 0) {
        step_ = pendingStep_;
        pendingStep_ = -1;
        // Queued: the next words wait in a nested loop, never inside the meter's signal.
        QTimer::singleShot(0, this, &LiveMeasurement::show);
    } else {
        QTimer::singleShot(0, this, &LiveMeasurement::readNow);
    }
}

void LiveMeasurement::onFailed(const QString &reason) {
    if (!running_ || (!reading_ && !opening_))
        return;
    // Stopped while the reading was under way, and the meter closed: that is the stop.
    finish(stopRequested_ ? QString() : QStringLiteral("the meter failed: %1").arg(reason));
}

void LiveMeasurement::finish(const QString &message) {
    if (!running_)
        return;
    running_ = false;
    reading_ = false;
    opening_ = false;
    stopRequested_ = false;
    settle_.stop();
    emit finished(message);
}
