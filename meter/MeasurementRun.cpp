/*
 * Owns the meter, one run's readings and their results, and creates a fresh MeasurementLoop for
 * each series run or a fresh LiveMeasurement for live mode, forwarding their signals. A full run
 * appends readings, while measureRows maps the loop's patch index through runRows_ to rows it
 * overwrites or appends. changed() follows each state change: it holds the generator session while
 * a run or live mode is active and emits stateChanged. Opening a saved run parses it and computes
 * its results on a worker thread while a local event loop keeps painting and timers running.
 */
#include "meter/MeasurementRun.h"

#include "meter/SimulatedMeter.h"
#include "session/GeneratorSession.h"
#include "sim/ScreenSource.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>

#include <cmath>
#include <memory>
#include <utility>

namespace {

// As ReadMeasureCsv allows.
constexpr qint64 kMaxMeasureFileBytes = 64 * 1024 * 1024;

// The lines of a saved run's file that are neither blank nor notes: its column line and rows.
qint64 DataRows(const QByteArray &data) {
    // Scans line by line on '\n' and counts a line when its first character after spaces, tabs and
    // carriage returns exists and is not '#'. Example: "a,b\n# note\n\n1,2\n" counts 2, and the
    // final newline adds no line.
    qint64 rows = 0;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype i = start;
        while (i < end && (data.at(i) == ' ' || data.at(i) == '\t' || data.at(i) == '\r'))
            ++i;
        if (i < end && data.at(i) != '#')
            ++rows;
        start = end + 1;
    }
    return rows;
}

// prepareMeter reuses the current meter only when this key is unchanged. The three-string arg
// fills %3 to %5 at once, and a simulated meter's key depends only on its display model.
QString MeterKey(const MeterSettings &s) {
    if (s.kind == MeterSettings::Kind::Spotread)
        return QStringLiteral("spotread|%1|%2|%3|%4|%5|%6")
            .arg(s.spotread.program)
            .arg(s.spotread.port)
            .arg(s.spotread.displayType, s.spotread.correction, s.spotread.observer)
            .arg(s.spotread.noCalibrate);
    return QStringLiteral("simulated|") + DisplayModelText(s.display);
}

// As a run's file names its patch.
QString WindowText(const LoopSettings &s) {
    // For example "field", or "10%" for windowPercent 10. checkRun compares it with the header, so
    // a run measured on with another window is refused.
    return s.field ? QStringLiteral("field") : QStringLiteral("%1%").arg(s.windowPercent);
}

} // namespace

// Shows minutes and seconds, rounding up and clamping negatives to 0, with a dash for NaN or
// infinity. Example: 61.2 gives 62 s, shown as "1:02". Hours are not split out, so 3725 s gives
// "62:05".
QString DurationText(double seconds) {
    if (!std::isfinite(seconds))
        return QStringLiteral("–");
    const qint64 s = qint64(std::ceil(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

MeasurementRun::MeasurementRun(GeneratorSession *session, QObject *parent)
    : QObject(parent), session_(session) {
    // Results of an empty run, so results_ is valid before any reading.
    results_ = ComputeResults(readings_, target_);
    connect(this, &MeasurementRun::message, this, [this](const QString &text) {
        // A meter's wait sentence also goes through message. Skipping it keeps coveredMessage_ on
        // the text it covered, for the ready handler to restore.
        if (text == waitingSentence_)
            return;
        waitingSentence_.clear(); // a newer message stands
        coveredMessage_ = text;
    });
}

MeasurementRun::~MeasurementRun() {
    // The loop and live mode hold the meter by a guarded pointer; the meter ends its process.
    if (loop_) {
        loop_->stop();
        loop_->disconnect(this);
    }
    if (live_) {
        live_->stop();
        live_->disconnect(this);
    }
    endMeter();
    hold(false);
}

void MeasurementRun::hold(bool on) {
    // Holds only with a non-empty holdReason_ and only once. The release goes to the session that
    // was held.
    if (on && session_ && !heldSession_ && !holdReason_.isEmpty()) {
        heldSession_ = session_;
        session_->setHeld(holdReason_);
    } else if (!on && heldSession_) {
        heldSession_->setHeld(QString());
        heldSession_ = nullptr;
    }
}

void MeasurementRun::changed() {
    // Nothing else may change the patch under the meter, a paused run's included.
    hold(running_ || liveRunning());
    emit stateChanged(state());
}

MeasurementRun::State MeasurementRun::state() const {
    // Live mode outranks the loop. A run counts as Paused only when its loop reports Paused.
    if (liveRunning())
        return State::Live;
    if (!running_)
        return State::Idle;
    return loop_ && loop_->state() == MeasurementLoop::State::Paused ? State::Paused
                                                                     : State::Running;
}

// ---- The meter ----------------------------------------------------------------------------

bool MeasurementRun::prepareMeter(const MeterSettings &settings, QString *error) {
    // An unchanged key keeps the existing meter. Otherwise the old one is ended first and the new
    // one is parented to this object. Without a session nothing is built and false is returned.
    const QString key = MeterKey(settings);
    if (meter_ && key == meterKey_)
        return true;
    endMeter();
    if (!session_) {
        if (error)
            *error = QStringLiteral("There is no generator to measure with.");
        return false;
    }
    if (settings.kind == MeterSettings::Kind::Spotread) {
        meter_ = new SpotreadMeter(settings.spotread, this);
    } else {
        auto *simulated = new SimulatedMeter(settings.display, this);
        // A generator in this process shows its own picture; one behind a port is followed by
        // the words it acknowledged.
        const auto *source = qobject_cast<ScreenSource *>(session_->channel()->port());
        if (source && source->screen())
            simulated->watch(source->screen(), session_);
        else
            simulated->mirror(session_);
        meter_ = simulated;
    }
    meterKey_ = key;
    connect(meter_, &Meter::instruction, this, &MeasurementRun::instruction);
    connect(meter_, &Meter::waiting, this, [this](const QString &text) {
        emit meterWaiting(text);
        // The first letter is capitalised: "place the meter" becomes "Place the meter".
        // waitingSentence_ is set before the emit, so the message handler recognises it and leaves
        // coveredMessage_ alone.
        QString sentence = text;
        if (!sentence.isEmpty())
            sentence[0] = sentence.at(0).toUpper();
        waitingSentence_ = sentence;
        emit message(sentence);
    });
    // The wait is over: what the status said before it (the run or live mode under way) stands
    // again instead of a wait that has ended.
    connect(meter_, &Meter::ready, this, [this] {
        // A ready with no wait shown restores nothing.
        if (waitingSentence_.isEmpty())
            return;
        waitingSentence_.clear();
        emit message(coveredMessage_);
    });
    return true;
}

void MeasurementRun::endMeter() {
    if (!meter_)
        return;
    // Clearing meterKey_ makes the next prepareMeter build a new meter.
    meter_->close();
    // Deleted later: a signal of it may be on the stack.
    meter_->deleteLater();
    meter_ = nullptr;
    meterKey_.clear();
}

// ---- The run ------------------------------------------------------------------------------

QString MeasurementRun::whyNoRunNow() const {
    // Checks only what blocks any run; whyNoMeasuringNow adds the meter.
    if (running() || liveRunning())
        return QStringLiteral("A measurement is already running.");
    if (opening_)
        return QStringLiteral("A saved measurement is being opened.");
    if (!session_)
        return QStringLiteral("There is no generator to measure with.");
    return {};
}

QString MeasurementRun::whyNoMeasuringNow() const {
    if (QString problem = whyNoRunNow(); !problem.isEmpty())
        return problem;
    return meter_ ? QString() : QStringLiteral("There is no meter to measure with.");
}

bool MeasurementRun::start(const Series &series, const LoopSettings &settings,
                           const MeasureHeader &header, QString *error) {
    if (const QString problem = whyNoMeasuringNow(); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    // The run's own state first: the loop may end at once (a meter that fails to open).
    planned_ = series.patches;
    readings_.clear();
    QVector<int> rows;
    for (int i = 0; i < planned_.size(); ++i)
        rows << i;
    if (!startPatches(series, rows, settings, error)) {
        results_ = ComputeResults(readings_, target_);
        emit resultsReset();
        return false;
    }
    // The header takes the loop's range and this start's window, series, meter and target.
    range_ = loop_->range();
    header_ = header;
    header_.range = range_;
    header_.window = WindowText(settings);
    header_.series = series.name;
    if (meter_) {
        header_.meter = meter_->name();
        header_.meterArguments = meter_->arguments();
    }
    header_.target = target_;
    results_ = ComputeResults(readings_, target_);
    // NaN as time left, which DurationText shows as a dash.
    emit progress(readings_.size(), planned_.size(), qQNaN());
    emit message(QStringLiteral("Measuring %1…").arg(series.name));
    emit resultsReset();
    changed();
    return true;
}

bool MeasurementRun::startPatches(const Series &series, const QVector<int> &rows,
                                  const LoopSettings &settings, QString *error) {
    // Deleting the previous loop drops its connections. The new loop numbers its words on from
    // sequenceBase_.
    delete loop_;
    loop_ = new MeasurementLoop(session_, meter_, this);
    loop_->setSequenceBase(sequenceBase_);
    connect(loop_, &MeasurementLoop::patchMeasured, this, &MeasurementRun::onPatchMeasured);
    connect(loop_, &MeasurementLoop::finished, this, &MeasurementRun::onFinished);
    connect(loop_, &MeasurementLoop::pausedChanged, this, [this] { changed(); });
    runRows_ = rows;
    // Set before the loop starts, because a meter failing to open can end the loop inside start(),
    // and onFinished must then be able to clear it.
    running_ = true;
    QString problem;
    if (!loop_->start(series, settings, &problem)) {
        running_ = false;
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

bool MeasurementRun::resume(const LoopSettings &settings, const MeasureHeader &now,
                            QString *error) {
    // The rows from the first missing reading to the end of the plan: with 20 planned and 12 read,
    // rows 12 to 19. An empty list is refused by measureRows.
    QVector<int> rows;
    for (int i = readings_.size(); i < planned_.size(); ++i)
        rows << i;
    return measureRows(rows, settings, now, error);
}

bool MeasurementRun::measureAgain(int row, const LoopSettings &settings, const MeasureHeader &now,
                                  QString *error) {
    // Only a row that already has a reading can be measured again.
    if (row < 0 || row >= readings_.size()) {
        if (error)
            *error = QStringLiteral("Select a reading to measure again.");
        return false;
    }
    return measureRows({row}, settings, now, error);
}

// session_ must be non-null; measureRows has already checked it through whyNoMeasuringNow. problem
// is written only when a setting differs.
bool MeasurementRun::checkRun(const MeasureHeader &now, const LoopSettings &settings,
                              QString *problem) const {
    // Readings taken otherwise would not belong to the run: its settings are asked back.
    MeasureHeader asked = now;
    asked.range = session_->state().range;
    asked.window = WindowText(settings);
    if (meter_) {
        asked.meter = meter_->name();
        asked.meterArguments = meter_->arguments();
    }
    const QString differs = MeasureHeaderDifference(header_, asked, true);
    if (!differs.isEmpty())
        *problem = QStringLiteral("The settings are not the readings' (%1): set them back to "
                                  "measure with them.")
                       .arg(differs);
    return differs.isEmpty();
}

bool MeasurementRun::measureRows(const QVector<int> &rows, const LoopSettings &settings,
                                 const MeasureHeader &now, QString *error) {
    // Checks run in order and only the first problem is reported. The series is built from the
    // planned rows in the given order, so the loop's patch i is row rows[i].
    QString problem = whyNoRunNow();
    if (problem.isEmpty() && rows.isEmpty())
        problem = QStringLiteral("Every patch of the run has its reading.");
    if (problem.isEmpty())
        problem = whyNoMeasuringNow();
    if (problem.isEmpty())
        checkRun(now, settings, &problem);
    if (problem.isEmpty()) {
        Series series;
        series.name = header_.series;
        for (int row : rows)
            series.patches << planned_.at(row);
        if (startPatches(series, rows, settings, &problem)) {
            emit progress(readings_.size(), planned_.size(), qQNaN());
            emit message(
                rows.size() == 1
                    ? QStringLiteral("Measuring %1 again…").arg(planned_.at(rows.first()).name)
                    : QStringLiteral("Measuring the %1 patches left…").arg(rows.size()));
            changed();
            return true;
        }
    }
    if (error)
        *error = problem;
    return false;
}

void MeasurementRun::togglePause() {
    // A pause takes effect only after the current patch, hence the message, while a resume is
    // immediate.
    if (!loop_)
        return;
    if (loop_->state() == MeasurementLoop::State::Paused)
        loop_->resume();
    else if (loop_->state() == MeasurementLoop::State::Running) {
        loop_->pause();
        emit message(QStringLiteral("Pausing after this patch…"));
    }
    changed();
}

void MeasurementRun::stop() {
    // Each part is stopped only when it is under way.
    if (loop_ && running())
        loop_->stop();
    if (liveRunning())
        live_->stop();
}

void MeasurementRun::abort(const QString &why) {
    if (loop_ && running())
        loop_->abort(why);
    // The meter is closed whether or not a run is under way.
    if (meter_)
        meter_->close();
}

void MeasurementRun::proceed() {
    if (meter_)
        meter_->proceed();
}

void MeasurementRun::onPatchMeasured(const MeasuredPatch &patch) {
    // An index beyond runRows_ maps to readings_.size() and appends. Example: measureAgain(4)
    // gives runRows_ {4}, so index 0 maps to row 4 and overwrites it. In a full run, readings_
    // starts empty and each index i appends as row i.
    const int row = runRows_.value(patch.index, readings_.size());
    const bool again = row < readings_.size();
    if (again)
        readings_[row] = patch.reading;
    else
        readings_ << patch.reading;
    UpdateResults(&results_, readings_, again ? row : readings_.size() - 1, target_);
    // Time left covers only this loop's rows. Example: an average of 5000 ms, 20 rows and index 4
    // leave 15 patches, shown as 75 s.
    const int left = runRows_.size() - patch.index - 1;
    const double secondsLeft = loop_->averagePatchMs() * left / 1000.0;
    if (again)
        emit readingChanged(row);
    else
        emit readingAdded(readings_.size() - 1);
    emit progress(readings_.size(), planned_.size(), secondsLeft);
}

void MeasurementRun::onFinished(bool completed, const QString &why) {
    running_ = false;
    // The completed count is this loop's rows, for example 1 for a single patch measured again.
    if (completed)
        emit message(QStringLiteral("Measured %1 patches.").arg(runRows_.size()));
    else
        emit message(QStringLiteral("The measurement ended after %1 of %2 patches: %3")
                         .arg(readings_.size())
                         .arg(planned_.size())
                         .arg(why));
    emit finished(completed, why);
    changed();
}

// ---- Live mode ----------------------------------------------------------------------------

bool MeasurementRun::startLive(const QVector<Patch> &patches, int step,
                               const LoopSettings &settings, QString *error) {
    if (const QString problem = whyNoMeasuringNow(); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    // A previous live mode is deleted. The new one judges against the current target and
    // reference(), and value() gives a default patch for a step outside the list.
    delete live_;
    live_ = new LiveMeasurement(session_, meter_, this);
    live_->setTarget(target_, reference());
    connect(live_, &LiveMeasurement::liveReading, this, &MeasurementRun::liveReading);
    connect(live_, &LiveMeasurement::stepChanged, this, &MeasurementRun::liveStepChanged);
    connect(live_, &LiveMeasurement::finished, this, [this](const QString &why) {
        emit message(why.isEmpty() ? QStringLiteral("Live mode stopped.")
                                   : QStringLiteral("Live mode ended: %1").arg(why));
        changed();
        emit liveFinished(why);
    });
    QString problem;
    if (!live_->start(patches, step, settings, session_->state().range, &problem)) {
        if (error)
            *error = problem;
        return false;
    }
    emit message(QStringLiteral("Live: reading %1 continuously.").arg(patches.value(step).name));
    changed();
    return true;
}

void MeasurementRun::setLiveStep(int step) {
    // Ignored outside live mode.
    if (liveRunning())
        live_->setStep(step);
}

// ---- Results ------------------------------------------------------------------------------

void MeasurementRun::setTarget(const Target &target) {
    // Compares the EOTF, gamma and the four primaries' coordinates exactly; an unchanged target
    // skips the recomputation.
    const auto same = [](const Xy &a, const Xy &b) { return a.x == b.x && a.y == b.y; };
    const Primaries &p = target.primaries, &q = target_.primaries;
    if (target.eotf == target_.eotf && target.gamma == target_.gamma && same(p.red, q.red) &&
        same(p.green, q.green) && same(p.blue, q.blue) && same(p.white, q.white))
        return;
    target_ = target;
    // Results are recomputed before reference() reads them, so live mode gets the white and black
    // of the new results.
    results_ = ComputeResults(readings_, target_);
    if (live_)
        live_->setTarget(target_, reference());
    emit resultsReset();
}

Reference MeasurementRun::reference() const {
    // Live mode judges against the last run's white and black, when there was one.
    Reference r;
    // White and black are set only when measured; otherwise the default Reference stands.
    if (results_.summary.whiteMeasured)
        r.white = results_.summary.white;
    if (results_.summary.blackMeasured)
        r.black = results_.summary.black;
    return r;
}

// ---- Files --------------------------------------------------------------------------------

bool MeasurementRun::save(const QString &path, QString *error) const {
    MeasureRun run;
    // The saved header is the run's own.
    run.header = header_;
    // The results columns follow the target chosen now.
    run.header.target = target_;
    run.readings = readings_;
    return WriteMeasureCsv(path, run, error);
}

bool MeasurementRun::open(const QString &path, QString *error,
                          const std::function<Target(const Target &)> &fitTarget,
                          const OpenedWork &alsoOnWorker) {
    // Unlike start(), error must not be null here: it is written without a check.
    if (running() || liveRunning()) {
        *error = QStringLiteral("Stop the measurement before opening another.");
        return false;
    }
    // Read here rather than by ReadMeasureCsv: the rows are counted before any is parsed.
    QByteArray data;
    if (!ReadRegularFile(path, kMaxMeasureFileBytes, &data, error))
        return false;
    // A file with only its column line counts 0 readings. An empty file counts -1 and goes on to
    // the parser.
    const qint64 rows = DataRows(data) - 1; // the column line
    if (rows > kMaxOpenedReadings) {
        *error = QStringLiteral("%1 holds %2 readings; the Measure window opens runs of up to %3.")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(rows)
                     .arg(kMaxOpenedReadings);
        return false;
    }
    // Parsed and judged on a worker: a long run takes seconds, and meanwhile the program paints
    // and its timers run; clicks and keys wait, as during a send.
    if (opening_) {
        *error = QStringLiteral("Another measurement is being opened.");
        return false;
    }
    struct Opened {
        MeasureRead read;
        Target target;
        QVector<Patch> planned;
        Results results;
    };
    // The worker holds copies of the data, the path and both functions, and shares the results
    // through the shared pointer. fitTarget and alsoOnWorker therefore run on the worker thread.
    auto opened = std::make_shared<Opened>();
    QThread *worker = QThread::create([opened, data, path, fitTarget, alsoOnWorker] {
        opened->read = ParseMeasureCsv(data, path);
        if (!opened->read.ok)
            return;
        const MeasureRun &run = opened->read.run;
        opened->target = fitTarget ? fitTarget(run.header.target) : run.header.target;
        opened->planned = PatchesOfReadings(run.readings);
        opened->results = ComputeResults(run.readings, opened->target);
        if (alsoOnWorker)
            alsoOnWorker(opened->planned, run.readings, opened->results, run.header.range);
    });
    emit message(QStringLiteral("Opening %1…").arg(QDir::toNativeSeparators(path)));
    opening_ = true;
    {
        // The local loop ends when the thread finishes, keeping clicks and keys queued. wait()
        // then makes sure the thread has returned before it is deleted.
        QEventLoop wait;
        connect(worker, &QThread::finished, &wait, &QEventLoop::quit);
        worker->start();
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker->wait();
    delete worker;
    opening_ = false;
    MeasureRead &read = opened->read;
    if (!read.ok) {
        *error = read.error;
        return false;
    }
    // State is replaced only after a successful parse, so a failure leaves the previous run
    // intact. The range comes from the file's header, not from the session.
    header_ = read.run.header;
    readings_ = std::move(read.run.readings);
    planned_ = std::move(opened->planned);
    range_ = header_.range;
    target_ = opened->target;
    results_ = std::move(opened->results);
    emit progress(readings_.size(), planned_.size(), qQNaN());
    emit resultsReset();
    emit message(QStringLiteral("Opened %1: %2 readings of %3.")
                     .arg(QDir::toNativeSeparators(path))
                     .arg(readings_.size())
                     .arg(header_.series));
    changed();
    return true;
}
