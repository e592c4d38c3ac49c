// `hxt2416 measure`: the run, after its command line was read and checked.
#include "measure/MeasureFile.h"
#include "meter/MeasurementRun.h"
#include "session/GeneratorSession.h"
#include "tool/MeasureText.h"
#include "tool/ToolMeasure.h"
#include "tool/ToolRequest.h"
#include "tool/ToolRun.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cmath>
#include <cstdio>
#include <unistd.h>

// ---- The run ------------------------------------------------------------------------------

int ToolRun::runMeasure() {
    // Without a checked measure request there is nothing to run, so the call counts as a usage
    // error before any port is opened.
    if (!request_.measure)
        return ExitUsage;
    const MeasureRequest &m = *request_.measure;
    // connect() opens the session and its exit code, such as no generator, is passed on unchanged,
    // so nothing below runs without session_.
    const int connected = connect();
    if (connected != ExitOk)
        return connected;

    // The range word goes out only when --range was given. A failed exchange stops the run before
    // the meter is touched, and a vanished port is reported as no generator rather than as the
    // exchange's outcome.
    if (m.rangeGiven) {
        const QString word =
            m.range == HdmiRange::Full ? QStringLiteral("RangeFull") : QStringLiteral("RangeStd");
        const ExchangeRecord record = session_->send(word);
        if (record.outcome != ExchangeOutcome::Ok) {
            err_ << "hxt2416: \"" << word << "\": " << OutcomeName(record.outcome)
                 << "; nothing measured" << Qt::endl;
            return session_->portLost() ? ExitNoGenerator : ExitFor(record.outcome);
        }
    }

    // A resumed file's patches were codes of its range: the same codes must go out now.
    const HdmiRange range = session_->state().range;
    // The generator's range is read after any --range word above and compared with the range the
    // resumed file records. For example, a file measured in full with the generator now in
    // standard gives "add --range full".
    if (!m.resumePath.isEmpty() && range != m.resumedHeader.range) {
        const bool full = m.resumedHeader.range == HdmiRange::Full;
        err_ << "hxt2416: --resume " << m.resumePath << ": the file was measured in the "
             << (full ? "full" : "standard") << " range, the generator is in the "
             << (full ? "standard" : "full") << " range now (add --range "
             << (full ? "full" : "standard") << "); nothing measured" << Qt::endl;
        return ExitUsage;
    }

    // The patches still to measure, in the series' order: all of them, the ones a resumed file
    // lacks, or those of --retake.
    Series series;
    series.name = m.series.name;
    // m.pending holds indexes into the whole series, so row r of this run is patch m.pending[r] of
    // the whole series.
    for (int i : m.pending)
        series.patches << m.series.patches.at(i);
    // byPatch and has are indexed by the whole series' patch number. Resizing pads them, so a new
    // reading can land at any index even when the resumed file held fewer entries.
    QVector<Reading> byPatch = m.previous;
    QVector<bool> has = m.hasPrevious;
    byPatch.resize(m.series.patches.size());
    has.resize(m.series.patches.size());
    // Readings are collected in series order, and patches without one are skipped, so resumed and
    // new readings come out ordered by patch, not by when they were measured.
    const auto readingsSoFar = [&] {
        QVector<Reading> readings;
        for (int i = 0; i < byPatch.size(); ++i)
            if (has.at(i))
                readings << byPatch.at(i);
        return readings;
    };

    MeasureRun run;
    run.header = MeasureRunHeader(m, range);
    MeasureCsvAppender csv;
    QString writeError;
    // The CSV is started before measuring and seeded with the resumed readings, so each new
    // reading can be appended as it arrives. A run cut short then still leaves a resumable file.
    if (!m.csvPath.isEmpty()) {
        MeasureRun start = run;
        start.readings = readingsSoFar();
        if (!csv.start(m.csvPath, start, &writeError)) {
            err_ << "hxt2416: cannot write " << writeError << "; nothing measured" << Qt::endl;
            return ExitNotWritten;
        }
    }

    MeterSettings meterSettings;
    meterSettings.kind = m.meter == MeasureRequest::MeterKind::Simulated
                             ? MeterSettings::Kind::Simulated
                             : MeterSettings::Kind::Spotread;
    meterSettings.display = m.display;
    meterSettings.spotread = m.spotread;
    // The measurement continues the log's sequence numbers from the exchanges made so far, so its
    // entries follow those of connect and the range word.
    MeasurementRun measurement(session_.get());
    measurement.setSequenceBase(exchanges_);
    measurement.setTarget(m.target);
    QString refused;
    // A refusal of the meter settings counts as a usage error and comes before any patch is shown.
    if (!measurement.prepareMeter(meterSettings, &refused)) {
        err_ << "hxt2416: " << refused << Qt::endl;
        return ExitUsage;
    }
    // The \r progress line is drawn only when standard error is a terminal and --quiet is off.
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !request_.quiet;
    const int total = series.patches.size();

    // A meter's request (a calibration position) waits for Enter on the terminal.
    QSocketNotifier *input = nullptr;
    // Without a terminal on standard input nobody can press Enter, so the run is aborted.
    // Otherwise one notifier is created on the first request and re-enabled for each later one.
    QObject::connect(
        &measurement, &MeasurementRun::instruction, &measurement, [&](const QString &text) {
            if (terminal)
                err_ << '\n';
            err_ << "hxt2416: the meter asks: " << text << Qt::endl;
            if (::isatty(STDIN_FILENO) != 1) {
                measurement.abort(QStringLiteral("the meter waits for the user, and there is no "
                                                 "terminal to answer from"));
                return;
            }
            err_ << "hxt2416: press Enter when done" << Qt::endl;
            if (!input) {
                input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &measurement);
                QObject::connect(input, &QSocketNotifier::activated, &measurement, [&] {
                    char buffer[256];
                    // One read takes what the user typed, up to 256 bytes. The notifier is then
                    // disabled, so further input cannot proceed the meter twice. Zero bytes or an
                    // error means the input ended, and the run aborts instead of proceeding.
                    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                    input->setEnabled(false);
                    if (n <= 0) {
                        measurement.abort(QStringLiteral("the input ended while the meter "
                                                         "waited"));
                        return;
                    }
                    measurement.proceed();
                });
            }
            input->setEnabled(true);
        });

    // The readings' lines, each once its figures are final; -1: the end of the run, every line
    // still waiting.
    ReadingPrinter printer(m.series, range, m.pending, m.target, request_.json);
    // The printer gets the whole byPatch and has arrays and decides which lines are final, so one
    // reading may release several lines or none.
    const auto printReadings = [&](int patch) {
        if (request_.quiet)
            return;
        const QStringList lines =
            patch < 0 ? printer.finish(byPatch, has) : printer.measured(patch, byPatch, has);
        for (const QString &line : lines)
            out_ << line << '\n';
        out_.flush();
    };
    const auto printSummary = [&] {
        if (request_.quiet)
            return;
        const Results results = ComputeResults(run.readings, m.target);
        for (const QString &line :
             MeasureSummaryLines(run.readings, results, m.target, request_.json))
            out_ << line << '\n';
        out_.flush();
    };

    bool writeFailed = false;
    // row indexes this run's readings, and value(row, row) maps it to the series index through
    // m.pending. If the append fails, the reading is not stored, the file is closed and the run is
    // aborted, but printReadings still runs.
    QObject::connect(&measurement, &MeasurementRun::readingAdded, &measurement, [&](int row) {
        const Reading &reading = measurement.readings().at(row);
        const int patch = m.pending.value(row, row);
        if (csv.isOpen() && !csv.append(reading, &writeError)) {
            // Readings nobody keeps are not worth the meter's time.
            writeFailed = true;
            csv.close();
            measurement.abort(QStringLiteral("the file could not be written"));
        } else {
            byPatch[patch] = reading;
            has[patch] = true;
        }
        printReadings(patch);
    });
    QObject::connect(&measurement, &MeasurementRun::progress, &measurement,
                     [&](int done, int, double secondsLeft) {
                         // Nothing is drawn before the first reading or while the time left is not
                         // finite.
                         if (!terminal || !std::isfinite(secondsLeft) || done < 1)
                             return;
                         // The trailing spaces blank out what is left of a longer previous line
                         // after the \r.
                         err_ << QStringLiteral("\r%1/%2  %3  time left %4   ")
                                     .arg(done)
                                     .arg(total)
                                     .arg(measurement.readings().value(done - 1).patch)
                                     .arg(DurationText(secondsLeft))
                              << Qt::flush;
                     });

    QObject::connect(&measurement, &MeasurementRun::meterWaiting, &measurement,
                     [&](const QString &text) { err_ << "hxt2416: " << text << Qt::endl; });

    bool completed = false;
    QString endMessage;
    QEventLoop wait;
    // finished records whether the series completed and its message, then quits the local loop so
    // that runMeasure continues after exec.
    QObject::connect(&measurement, &MeasurementRun::finished, &wait,
                     [&](bool done, const QString &message) {
                         completed = done;
                         endMessage = message;
                         wait.quit();
                     });
    // The patch on screen stays; a reading under way (or a meter waiting for the user) is
    // not waited for.
    onInterrupt_ = [&measurement] { measurement.abort(QStringLiteral("interrupted")); };

    // When start refuses, onInterrupt_ must be cleared, because it holds a reference to the local
    // measurement.
    if (!measurement.start(series, m.loop, run.header, &refused)) {
        onInterrupt_ = nullptr;
        err_ << "hxt2416: " << refused << Qt::endl;
        return ExitUsage;
    }
    // The loop is entered only while the run is still going, because a quit() issued before exec()
    // does not end a later exec().
    if (measurement.running())
        wait.exec();
    // onInterrupt_ is cleared before the locals it captures go out of scope.
    onInterrupt_ = nullptr;
    measurement.endMeter();
    // This ends the \r progress line so that later messages start on a line of their own.
    if (terminal)
        err_ << '\n';

    // The appender is closed before the whole-file write below rewrites the same path.
    csv.close();

    // Whatever was measured is kept, also from a run that ended early.
    run.readings = readingsSoFar();

    int exit = ExitOk;
    // Reaching this branch means finished reported the series as not done, so Stopped and
    // Completed both give ExitStopped here.
    if (!completed) {
        err_ << "hxt2416: the measurement ended after " << measurement.readings().size() << " of "
             << total << " patches: " << endMessage << Qt::endl;
        switch (measurement.loop()->endCause()) {
        case MeasurementLoop::EndCause::GeneratorError:
            exit = ExitError;
            break;
        case MeasurementLoop::EndCause::PortLost:
        case MeasurementLoop::EndCause::NotSent:
            exit = ExitNoGenerator;
            break;
        case MeasurementLoop::EndCause::TimedOut:
            exit = ExitTimedOut;
            break;
        case MeasurementLoop::EndCause::Meter:
            exit = ExitMeter;
            break;
        case MeasurementLoop::EndCause::Stopped:
        case MeasurementLoop::EndCause::Completed:
            exit = ExitStopped;
            break;
        }
    }
    // Only a run with a CSV can be resumed, so the hint prints the command line that continues
    // from that file.
    const auto resumeHint = [&] {
        if (m.csvPath.isEmpty())
            return;
        err_ << "hxt2416: " << m.csvPath << " keeps " << run.readings.size() << " of "
             << m.series.patches.size() << " readings; to measure the rest: "
             << ResumeCommandLine(QCoreApplication::arguments(), m.csvPath) << Qt::endl;
    };
    // -1 releases every line the printer still holds, also after an early end.
    printReadings(-1);
    // A failed append takes precedence over the exit code of the run's end cause.
    if (writeFailed) {
        err_ << "hxt2416: cannot write " << writeError << Qt::endl;
        resumeHint();
        return ExitNotWritten;
    }
    // With no readings at all, no files are written and there is no summary, and the exit code
    // from the end cause stands.
    if (run.readings.isEmpty())
        return exit;

    // The results are final now that the white and black are known: the file is written again,
    // whole.
    QString why;
    // Each write failure sets ExitNotWritten, but the remaining files are still attempted. why is
    // reused for each file.
    if (!m.csvPath.isEmpty() && !WriteMeasureCsv(m.csvPath, run, &why)) {
        err_ << "hxt2416: cannot write " << why << " (the readings stay in it, without results)"
             << Qt::endl;
        exit = ExitNotWritten;
    }
    if (!m.ti3Path.isEmpty() && !WriteMeasureTi3(m.ti3Path, run, Ti3Values::Measured, &why)) {
        err_ << "hxt2416: cannot write " << why << Qt::endl;
        exit = ExitNotWritten;
    }
    if (!m.targetTi3Path.isEmpty() &&
        !WriteMeasureTi3(m.targetTi3Path, run, Ti3Values::Target, &why)) {
        err_ << "hxt2416: cannot write " << why << Qt::endl;
        exit = ExitNotWritten;
    }
    // The hint is printed only when the kept readings, resumed ones included, are fewer than the
    // whole series.
    if (run.readings.size() < m.series.patches.size())
        resumeHint();
    // The summary is computed from every kept reading, including those of a resumed file.
    printSummary();
    return exit;
}
