/*
 * Drives a measurement run on the event loop. next() shows each patch by sending its words through
 * the generator session one at a time, then the settle timer asks the meter for a reading.
 * onReading() either reads again while waiting for stability or accepts the reading, and accept()
 * schedules next() for the following patch. Stop and pause requests are flags that next() honours
 * between patches, and finish() is the one place a run ends. The free functions check a series and
 * its settings before anything is sent, and turn codes and window sizes into the generator's
 * words.
 */
#include "meter/MeasurementLoop.h"

#include "protocol/CommandWords.h"
#include "session/GeneratorSession.h"

#include <cmath>

namespace {

// Decimal text of a code, the form in which the pattern planner takes its values.
QString codeText(int code) {
    return QString::number(code);
}

// The reason a word's outcome ends the run, for the user; empty for "OK".
QString outcomeProblem(const ExchangeRecord &record) {
    switch (record.outcome) {
    case ExchangeOutcome::Ok:
        return {};
    case ExchangeOutcome::Error:
        return QStringLiteral("the generator answered \"ER\" to \"%1\"").arg(record.word);
    case ExchangeOutcome::TimedOut:
        // A timeout that the record marks as a port loss is worded as one; causeOf maps the same
        // pair to PortLost.
        return record.portLost
                   ? QStringLiteral("the generator's port was lost while it showed \"%1\"")
                         .arg(record.word)
                   : QStringLiteral("the generator did not answer \"%1\" in time").arg(record.word);
    case ExchangeOutcome::NotSentDemo:
        return QStringLiteral("commands are disabled: no generator with the expected firmware "
                              "answered");
    case ExchangeOutcome::NotSentPortLost:
        return QStringLiteral("the generator's port is lost");
    }
    // Reached only for a value outside the enumerators, which is treated as no problem.
    return {};
}

// Mirrors outcomeProblem case by case. Ok yields Completed, but sendWords calls this only after
// outcomeProblem has given a non-empty reason.
MeasurementLoop::EndCause causeOf(const ExchangeRecord &record) {
    switch (record.outcome) {
    case ExchangeOutcome::Error:
        return MeasurementLoop::EndCause::GeneratorError;
    case ExchangeOutcome::TimedOut:
        return record.portLost ? MeasurementLoop::EndCause::PortLost
                               : MeasurementLoop::EndCause::TimedOut;
    case ExchangeOutcome::NotSentDemo:
        return MeasurementLoop::EndCause::NotSent;
    case ExchangeOutcome::NotSentPortLost:
        return MeasurementLoop::EndCause::PortLost;
    case ExchangeOutcome::Ok:
        break;
    }
    return MeasurementLoop::EndCause::Completed;
}

// Relative comparison scaled by the larger magnitude, never by less than floor. Example: a=100,
// b=100.5, tolerance 0.01 allows 1.0, so the values agree. For values both below floor, the
// allowed difference stays at tolerance × floor.
bool agrees(double a, double b, double tolerance, double floor) {
    return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), floor});
}

} // namespace

// Matches percent against the generator's sizes within 1e-9 and returns the option word for that
// index. A percent the list lacks gives an empty word, which CheckMeasurement turns into a
// refusal.
QString WindowSizeWord(double percent) {
    const QList<double> &sizes = WindowSizePercents();
    for (int i = 0; i < sizes.size(); ++i)
        if (std::fabs(sizes.at(i) - percent) < 1e-9)
            return OptionWord(OptionMenu::WSize, i);
    return {};
}

// Plans a colour field or colour window on the ten-bit scale with the three codes as decimal text.
// For example, codes {940, 940, 940} pass "940", "940", "940".
QStringList PatchWords(const Codes &codes, bool field) {
    return PlanUserPattern(field ? UserPatternKind::ColorField : UserPatternKind::ColorWindow,
                           ValueScale::TenBit,
                           {codeText(codes.red), codeText(codes.green), codeText(codes.blue)})
        .words();
}

// Returns only the first problem, checked in this order: empty series, unknown window size (only
// for a window), settle time, stability settings (only with untilStable), insertion settings, then
// every patch's codes. Bounds are inclusive: settle and hold 0 to 600000 ms, maxReadings 2 to 100.
// The tolerance must lie strictly between 0 and 1.
QString CheckMeasurement(const Series &series, const LoopSettings &s, HdmiRange range) {
    if (series.patches.isEmpty())
        return QStringLiteral("the series %1 has no patches").arg(series.name);
    if (!s.field && WindowSizeWord(s.windowPercent).isEmpty()) {
        // The refusal lists every size the generator offers, joined by commas.
        QStringList sizes;
        for (double p : WindowSizePercents())
            sizes << QString::number(p);
        return QStringLiteral("the generator has no %1 % window; its sizes are %2")
            .arg(s.windowPercent)
            .arg(sizes.join(QStringLiteral(", ")));
    }
    if (s.settleMs < 0 || s.settleMs > 600000)
        return QStringLiteral("the settle time must be between 0 and 600000 ms");
    if (s.untilStable && (s.maxReadings < 2 || s.maxReadings > 100))
        return QStringLiteral("readings per patch must be between 2 and 100");
    if (s.untilStable && !(s.stableTolerance > 0 && s.stableTolerance < 1))
        return QStringLiteral("the stability tolerance must be above 0 and below 1");
    // Negative intervals are refused even when insertion is off; the insertion level is checked
    // only when an interval is set.
    if (s.insertEveryPatches < 0 || s.insertEverySeconds < 0 || s.insertHoldMs < 0 ||
        s.insertHoldMs > 600000)
        return QStringLiteral("the inserted pattern's interval and time must not be negative");
    if ((s.insertEveryPatches > 0 || s.insertEverySeconds > 0) &&
        !(s.insertPercent >= 0 && s.insertPercent <= 100))
        return QStringLiteral("the inserted pattern's level must be from 0 to 100 %");
    // Bounds of the ten-bit scale in the session's range. Patch numbers in the message count from
    // 1.
    const LevelBounds bounds = LevelLimits(ValueScale::TenBit, range);
    for (int i = 0; i < series.patches.size(); ++i) {
        const Patch &patch = series.patches.at(i);
        // Codes a file gives are checked as given: the range must not quietly change them.
        const Codes c = patch.codesGiven ? patch.codes : PatchCodesIn(patch, range);
        for (int code : {c.red, c.green, c.blue}) {
            if (code < bounds.low || code > bounds.high)
                return QStringLiteral("patch %1 (%2): code %3 is outside the %4 range's codes "
                                      "%5 to %6")
                    .arg(i + 1)
                    .arg(patch.name)
                    .arg(code)
                    .arg(range == HdmiRange::Full ? QStringLiteral("full")
                                                  : QStringLiteral("standard"))
                    .arg(bounds.low)
                    .arg(bounds.high);
        }
    }
    return {};
}

MeasurementLoop::MeasurementLoop(GeneratorSession *session, Meter *meter, QObject *parent)
    : QObject(parent), session_(session), meter_(meter) {
    // settle_ ends in onSettled, hold_ in next and stopWait_ in onStopWaitOver. All three fire
    // once per start.
    settle_.setSingleShot(true);
    hold_.setSingleShot(true);
    // A settle time is a least wait: a coarse timer may end up to 5 % early.
    settle_.setTimerType(Qt::PreciseTimer);
    hold_.setTimerType(Qt::PreciseTimer);
    connect(&settle_, &QTimer::timeout, this, &MeasurementLoop::onSettled);
    connect(&hold_, &QTimer::timeout, this, &MeasurementLoop::next);
    stopWait_.setSingleShot(true);
    connect(&stopWait_, &QTimer::timeout, this, &MeasurementLoop::onStopWaitOver);
    if (session)
        connect(session, &WordLink::exchanged, this, [this] { ++sequence_; });
    if (meter) {
        connect(meter, &Meter::reading, this, &MeasurementLoop::onReading);
        connect(meter, &Meter::failed, this, &MeasurementLoop::onMeterFailed);
        connect(meter, &Meter::instruction, this, &MeasurementLoop::instruction);
        // A meter deleted during a run ends the run through onMeterGone rather than leaving it
        // waiting.
        connect(meter, &QObject::destroyed, this, &MeasurementLoop::onMeterGone);
        connect(meter, &Meter::discarded, this, [this](const QString &line) {
            if (state_ != State::Running && state_ != State::Paused)
                return;
            // Unasked-for lines are kept only during a run, at most the latest 100, and the oldest
            // is dropped first.
            constexpr int Kept = 100;
            discarded_.append(line);
            if (discarded_.size() > Kept)
                discarded_.removeFirst();
            emit discarded(line);
        });
        connect(meter, &Meter::ready, this, [this] {
            // Only the open() that start() issued is waited for; a ready at any other time is
            // ignored.
            if (!waitingForMeter_)
                return;
            waitingForMeter_ = false;
            next();
        });
    }
}

MeasurementLoop::~MeasurementLoop() = default;

bool MeasurementLoop::start(const Series &series, const LoopSettings &settings, QString *error) {
    // The reason is written only when error is non-null.
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (state_ == State::Running || state_ == State::Paused)
        return refuse(QStringLiteral("a measurement is already running"));
    if (!session_ || !meter_)
        return refuse(QStringLiteral("no generator or no meter"));
    // The range is read once and used for the whole run, so every code sent and recorded uses the
    // same range.
    const HdmiRange range = session_->state().range;
    const QString problem = CheckMeasurement(series, settings, range);
    if (!problem.isEmpty())
        return refuse(problem);
    series_ = series;
    settings_ = settings;
    range_ = range;
    index_ = 0;
    measured_.clear();
    stopRequested_ = pauseRequested_ = false;
    // The window size word goes out again at the first patch of every run.
    windowSent_ = false;
    reading_ = false;
    sinceInsertion_ = 0;
    stopMessage_.clear();
    discarded_.clear();
    state_ = State::Running;
    // insertEverySeconds and averagePatchMs count from here, including the meter's opening time.
    runClock_.start();
    lastInsertionMs_ = 0;
    emit progress(0, series_.patches.size());
    if (meter_->isReady()) {
        // Deferred to the event loop, so next() cannot finish the run and emit finished before
        // start() has returned true.
        QTimer::singleShot(0, this, &MeasurementLoop::next);
    } else {
        waitingForMeter_ = true;
        meter_->open();
    }
    return true;
}

void MeasurementLoop::pause() {
    // Only a flag: next() turns it into Paused at the next patch boundary. A pause asked while
    // paused or idle is ignored.
    if (state_ == State::Running)
        pauseRequested_ = true;
}

void MeasurementLoop::resume() {
    // Clearing the flag first cancels a pause that has not yet been taken. From Paused, the run
    // continues on the next event-loop turn.
    pauseRequested_ = false;
    if (state_ != State::Paused)
        return;
    state_ = State::Running;
    emit pausedChanged(false);
    QTimer::singleShot(0, this, &MeasurementLoop::next);
}

void MeasurementLoop::stop() {
    // A paused run ends at once. A running one ends later if a reading or a word is out, and at
    // once otherwise.
    if (state_ == State::Paused) {
        finish(EndCause::Stopped, QStringLiteral("stopped"));
        return;
    }
    if (state_ == State::Running) {
        stopRequested_ = true;
        if (reading_) {
            // Started only once, so repeated stops do not push the deadline back.
            if (!stopWait_.isActive())
                stopWait_.start(settings_.stopWaitMs);
            return;
        }
        // A patch's words that are out are answered first; its reading then ends the run.
        if (sending_)
            return;
        // Nothing under way that must end first: a settle time, a held insertion, the meter's
        // start, or the step to the next patch.
        settle_.stop();
        hold_.stop();
        waitingForMeter_ = false;
        finish(EndCause::Stopped, QStringLiteral("stopped"));
    }
}

void MeasurementLoop::onStopWaitOver() {
    // Does nothing when the reading arrived first and already cleared reading_. Clearing reading_
    // here makes onReading ignore the late answer. The message gives stopWaitMs in seconds: 10000
    // gives "10 s".
    if (state_ != State::Running || !reading_)
        return;
    // The meter may still answer; the run no longer waits for it.
    reading_ = false;
    finish(EndCause::Stopped,
           QStringLiteral("stopped; the reading under way was dropped (the meter did not "
                          "answer within %1 s)")
               .arg(settings_.stopWaitMs / 1000.0));
}

void MeasurementLoop::onMeterGone() {
    if (state_ != State::Running && state_ != State::Paused)
        return;
    // The wording depends on whether a read() was outstanding. A stop already asked for makes this
    // end as Stopped; otherwise it ends as Meter.
    const bool wasReading = reading_;
    reading_ = false;
    waitingForMeter_ = false;
    const QString what = wasReading ? QStringLiteral("the meter was closed while a reading was "
                                                     "under way; the reading was dropped")
                                    : QStringLiteral("the meter was closed");
    if (stopRequested_)
        finish(EndCause::Stopped, QStringLiteral("stopped; ") + what);
    else
        finish(EndCause::Meter, QStringLiteral("the meter failed: ") + what);
}

void MeasurementLoop::abort(const QString &why) {
    // Ends as Stopped with the caller's text without waiting for anything; finish ignores it when
    // no run is active.
    reading_ = false;
    waitingForMeter_ = false;
    finish(EndCause::Stopped, why);
}

double MeasurementLoop::averagePatchMs() const {
    // Elapsed run time, including insertion holds and repeated readings, divided by the patches
    // accepted; 0 before the first. Example: 60000 ms over 12 patches gives 5000 ms.
    return measured_.isEmpty() ? 0.0 : double(runClock_.elapsed()) / measured_.size();
}

bool MeasurementLoop::insertionDue() const {
    // Never before the first patch. With insertEveryPatches 3, an insertion comes before patches
    // 4, 7, 10 and so on, because sinceInsertion_ rises in accept and is reset here. Either
    // interval alone suffices; the qint64 cast keeps seconds × 1000 from overflowing an int.
    if (index_ == 0)
        return false;
    if (settings_.insertEveryPatches > 0 && sinceInsertion_ >= settings_.insertEveryPatches)
        return true;
    return settings_.insertEverySeconds > 0 &&
           runClock_.elapsed() - lastInsertionMs_ >= qint64(settings_.insertEverySeconds) * 1000;
}

// Sends the words in order and stops at the first that fails, so the later words are never sent.
// sending_ brackets each send so that stop() knows a word is out. Returns true only when every
// word was answered "OK" and the run is still Running.
bool MeasurementLoop::sendWords(const QStringList &words, QVector<qint64> *sequences) {
    for (const QString &word : words) {
        // The session is a guarded pointer and may be gone between words; that ends the run as
        // PortLost.
        if (!session_) {
            finish(EndCause::PortLost, QStringLiteral("the generator's session ended"));
            return false;
        }
        sending_ = true;
        const ExchangeRecord record = session_->send(word);
        sending_ = false;
        // Records sequence_ as it stands once the send has returned, one entry per word.
        if (sequences)
            sequences->append(sequence_);
        // Ended meanwhile (aborted, or the meter failed): no more words.
        if (state_ != State::Running)
            return false;
        const QString problem = outcomeProblem(record);
        if (!problem.isEmpty()) {
            finish(causeOf(record), problem);
            return false;
        }
    }
    return true;
}

void MeasurementLoop::next() {
    if (state_ != State::Running)
        return;
    // A stop is checked before a pause, so a stop asked for together with a pause ends the run.
    if (stopRequested_) {
        finish(EndCause::Stopped, QStringLiteral("stopped"));
        return;
    }
    if (pauseRequested_) {
        pauseRequested_ = false;
        state_ = State::Paused;
        emit pausedChanged(true);
        return;
    }
    if (index_ >= series_.patches.size()) {
        finish(EndCause::Completed, {});
        return;
    }
    if (insertionDue()) {
        // The grey level is the percent converted to a code in the run's range and used for all
        // three channels.
        const int level = PercentToCode(settings_.insertPercent, range_);
        if (!sendWords(PatchWords({level, level, level}, true), nullptr))
            return;
        // Reset only after the insertion was acknowledged. When hold_ fires, next() runs again and
        // shows the patch.
        sinceInsertion_ = 0;
        lastInsertionMs_ = runClock_.elapsed();
        // The patch after it is shown once the insertion has been held.
        hold_.start(settings_.insertHoldMs);
        return;
    }
    // Cleared per patch, so only the first patch of a run also records the window word's sequence.
    patchSequences_.clear();
    patchReadings_.clear();
    if (!settings_.field && !windowSent_) {
        if (!sendWords({WindowSizeWord(settings_.windowPercent)}, &patchSequences_))
            return;
        windowSent_ = true;
    }
    const Codes codes = PatchCodesIn(series_.patches.at(index_), range_);
    if (!sendWords(PatchWords(codes, settings_.field), &patchSequences_))
        return;
    // A stop or pause asked for while the words went out waits for the patch's reading: the
    // patch on screen is then measured as shown.
    settle_.start(settings_.settleMs);
}

void MeasurementLoop::onSettled() {
    // A meter destroyed during the settle time ends the run through onMeterGone.
    if (state_ != State::Running)
        return;
    if (!meter_) {
        onMeterGone();
        return;
    }
    // Set before read(), so a reading delivered from inside read() is still accepted.
    reading_ = true;
    meter_->read();
}

void MeasurementLoop::onReading(const MeterReading &reading) {
    // Readings not asked for, or arriving after the run paused or ended, are ignored.
    if (!reading_ || state_ != State::Running)
        return;
    reading_ = false;
    patchReadings_.append(reading);
    // Compares the last two readings of this patch on X, Y and Z. Example with tolerance 0.01: Y =
    // 50.0 then 49.0 differ by 1.0, above the 0.5 allowed, so the meter reads again. A third Y of
    // 48.9 differs by 0.1, within 0.49, and is accepted as stable after 3 readings, provided X and
    // Z agree as well.
    if (settings_.untilStable) {
        const int n = patchReadings_.size();
        bool stable = false;
        if (n >= 2) {
            const Xyz &a = patchReadings_.at(n - 2).xyz, &b = patchReadings_.at(n - 1).xyz;
            // A floor keeps the meter's noise on black from counting as instability.
            const double floor = 0.01;
            stable = agrees(a.X, b.X, settings_.stableTolerance, floor) &&
                     agrees(a.Y, b.Y, settings_.stableTolerance, floor) &&
                     agrees(a.Z, b.Z, settings_.stableTolerance, floor);
        }
        // A stop ends the re-reading, so a stop waits for one reading only; that reading is
        // accepted as unstable.
        if (!stable && n < settings_.maxReadings && !stopRequested_) {
            reading_ = true;
            meter_->read();
            return;
        }
        accept(reading, stable);
        return;
    }
    // Without untilStable, every reading counts as stable.
    accept(reading, true);
}

void MeasurementLoop::accept(const MeterReading &meterReading, bool stable) {
    // The record keeps the last reading, the sequences of the patch's words and the count of
    // readings. next() is queued rather than called, so it runs after the patchMeasured and
    // progress handlers and outside the meter's signal.
    const Patch &patch = series_.patches.at(index_);
    MeasuredPatch m;
    m.index = index_;
    m.reading.patch = patch.name;
    m.reading.percent = PatchPercent(patch, range_);
    m.reading.codes = PatchCodesIn(patch, range_);
    m.reading.xyz = meterReading.xyz;
    m.reading.time = meterReading.time;
    m.reading.words = patchSequences_;
    m.meterLine = meterReading.rawLine;
    m.readings = patchReadings_.size();
    m.stable = stable;
    measured_.append(m);
    ++index_;
    ++sinceInsertion_;
    emit patchMeasured(m);
    emit progress(index_, series_.patches.size());
    QTimer::singleShot(0, this, &MeasurementLoop::next);
}

void MeasurementLoop::onMeterFailed(const QString &reason) {
    // Failures while Idle or Finished are ignored.
    if (state_ != State::Running && state_ != State::Paused)
        return;
    // Also between readings: a meter that has gone away ends the run now, with its reason.
    reading_ = false;
    waitingForMeter_ = false;
    // A stop that waited for the reading ends as a stop, saying why the reading did not come.
    if (stopRequested_)
        finish(EndCause::Stopped, QStringLiteral("stopped; %1").arg(reason));
    else
        finish(EndCause::Meter, QStringLiteral("the meter failed: %1").arg(reason));
}

void MeasurementLoop::finish(EndCause cause, const QString &message) {
    // Only the first call per run has any effect. Stopping every timer keeps them from firing into
    // an ended run, and a paused run reports pausedChanged(false) before finished. The completed
    // flag is true only for Completed.
    if (state_ == State::Finished || state_ == State::Idle)
        return;
    endCause_ = cause;
    settle_.stop();
    hold_.stop();
    stopWait_.stop();
    const bool wasPaused = state_ == State::Paused;
    state_ = State::Finished;
    if (wasPaused)
        emit pausedChanged(false);
    emit finished(cause == EndCause::Completed, message);
}
