// The session's headers come first: they name a type PatchCodes, which the measurement
// headers' function of that name would hide from them.
#include "session/GeneratorSession.h"
#include "tool/ToolRequest.h"
#include "tool/ToolRun.h"

#include "measure/MeasureFile.h"
#include "measure/SimulatedMeter.h"
#include "sim/VirtualSerialPort.h"
#include "tool/ToolMeasure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

QCommandLineOption valueOption(const char *name, const char *valueName) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(valueName));
}

bool readWhole(const QString &text, qint64 low, qint64 high, int *value) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    *value = int(v);
    return true;
}

bool readNumber(const QString &text, double low, double high, double *value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < low || v > high)
        return false;
    *value = v;
    return true;
}

QString number(double v, int decimals) {
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

} // namespace

QList<QCommandLineOption> MeasureOptions() {
    return {valueOption("meter", "spotread|simulated"),
            valueOption("spotread", "path"),
            valueOption("meter-port", "n"),
            valueOption("display-type", "x"),
            valueOption("correction", "file"),
            valueOption("observer", "x"),
            QCommandLineOption(QStringLiteral("no-calibrate")),
            valueOption("display", "spec"),
            valueOption("window", "pct"),
            QCommandLineOption(QStringLiteral("field")),
            valueOption("settle", "ms"),
            QCommandLineOption(QStringLiteral("until-stable")),
            valueOption("insert-every", "n"),
            valueOption("insert-seconds", "s"),
            valueOption("insert-level", "pct"),
            valueOption("target", "target"),
            valueOption("csv", "file"),
            valueOption("ti3", "file"),
            valueOption("range", "range")};
}

QString ParseMeasureCommand(const QStringList &args, const QCommandLineParser &parser,
                            MeasureRequest &m) {
    const auto given = [&parser](const char *name) {
        return parser.isSet(QString::fromLatin1(name));
    };
    const auto value = [&parser](const char *name) {
        return parser.value(QString::fromLatin1(name));
    };

    // The series: a built-in name, or a file of levels.
    const QString name = args.constFirst();
    SeriesLookup found = FindSeries(name);
    if (!found.ok) {
        const QFileInfo file(name);
        if (file.exists() || name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
            name.contains(QLatin1Char('/')))
            found = ReadSeriesFile(name);
        if (!found.ok)
            return found.error;
    }
    m.series = found.series;

    const QString meter = value("meter").toLower();
    if (!given("meter") || meter == QLatin1String("spotread"))
        m.meter = MeasureRequest::MeterKind::Spotread;
    else if (meter == QLatin1String("simulated"))
        m.meter = MeasureRequest::MeterKind::Simulated;
    else
        return QStringLiteral("--meter takes spotread or simulated, not \"%1\"")
            .arg(value("meter"));
    const bool simulated = m.meter == MeasureRequest::MeterKind::Simulated;

    // spotread's options mean nothing to the simulated meter, and --display nothing to spotread.
    for (const char *option :
         {"spotread", "meter-port", "display-type", "correction", "observer", "no-calibrate"}) {
        if (simulated && given(option))
            return QStringLiteral("--%1 is for --meter spotread").arg(QLatin1String(option));
    }
    if (!simulated && given("display"))
        return QStringLiteral("--display describes the simulated meter's display: it needs "
                              "--meter simulated");
    if (simulated) {
        const DisplayModelParse display = ParseDisplayModel(value("display"));
        if (!display.ok)
            return QStringLiteral("--display: %1").arg(display.error);
        m.display = display.model;
    } else {
        m.spotread.program = value("spotread");
        if (given("meter-port") && !readWhole(value("meter-port"), 1, 99, &m.spotread.port))
            return QStringLiteral("--meter-port takes spotread's port number from 1 to 99, not "
                                  "\"%1\"")
                .arg(value("meter-port"));
        m.spotread.displayType = value("display-type").trimmed();
        if (given("display-type") && m.spotread.displayType.isEmpty())
            return QStringLiteral("--display-type needs a type (see spotread -?)");
        m.spotread.correction = value("correction");
        if (given("correction") && !QFileInfo(m.spotread.correction).isFile())
            return QStringLiteral("--correction: no file %1").arg(value("correction"));
        m.spotread.observer = value("observer").trimmed();
        m.spotread.noCalibrate = given("no-calibrate");
    }

    if (given("field") && given("window"))
        return QStringLiteral("--field and --window exclude each other");
    m.loop.field = given("field");
    if (given("window")) {
        QString text = value("window").trimmed();
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        if (!readNumber(text, 0, 100, &m.loop.windowPercent) ||
            WindowSizeWord(m.loop.windowPercent).isEmpty()) {
            QStringList sizes;
            for (double p : WindowSizePercents())
                sizes << QString::number(p);
            return QStringLiteral("--window takes one of the generator's sizes: %1 (not \"%2\")")
                .arg(sizes.join(QStringLiteral(", ")), value("window"));
        }
    }
    if (given("settle") && !readWhole(value("settle"), 0, 600000, &m.loop.settleMs))
        return QStringLiteral("--settle takes milliseconds from 0 to 600000, not \"%1\"")
            .arg(value("settle"));
    m.loop.untilStable = given("until-stable");
    if (given("insert-every") &&
        !readWhole(value("insert-every"), 1, 10000, &m.loop.insertEveryPatches))
        return QStringLiteral("--insert-every takes a number of patches from 1 to 10000, not "
                              "\"%1\"")
            .arg(value("insert-every"));
    if (given("insert-seconds") &&
        !readWhole(value("insert-seconds"), 1, 86400, &m.loop.insertEverySeconds))
        return QStringLiteral("--insert-seconds takes seconds from 1 to 86400, not \"%1\"")
            .arg(value("insert-seconds"));
    if (given("insert-level") && !readNumber(value("insert-level"), 0, 100, &m.loop.insertPercent))
        return QStringLiteral("--insert-level takes a level from 0 to 100 %, not \"%1\"")
            .arg(value("insert-level"));

    if (given("target")) {
        const TargetParse target = ParseTarget(value("target"));
        if (!target.ok)
            return QStringLiteral("--target: %1").arg(target.error);
        m.target = target.target;
    }
    m.csvPath = value("csv");
    m.ti3Path = value("ti3");
    if ((given("csv") && m.csvPath.isEmpty()) || (given("ti3") && m.ti3Path.isEmpty()))
        return QStringLiteral("--csv and --ti3 need a file name");

    m.rangeGiven = given("range");
    if (m.rangeGiven) {
        const QString range = value("range").trimmed().toLower();
        if (range != QLatin1String("standard") && range != QLatin1String("full"))
            return QStringLiteral("--range takes standard or full, not \"%1\"").arg(value("range"));
        m.range = range == QLatin1String("full") ? HdmiRange::Full : HdmiRange::Standard;
    }
    // Everything the loop would refuse is refused here, before a port opens.
    return CheckMeasurement(m.series, m.loop, m.range);
}

QString DurationText(double seconds) {
    const qint64 s = qint64(std::ceil(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList MeasureSummaryLines(const ResultSummary &s, const Target &target) {
    QStringList lines{
        QStringLiteral("readings: %1, target %2").arg(s.readings).arg(TargetText(target))};
    lines += ResultSummaryLines(s);
    if (std::isfinite(s.averageGamma) && std::isfinite(s.averageTargetGamma))
        lines << QStringLiteral("gamma error: %1 (measured minus target)")
                     .arg(QString::asprintf("%+.2f", s.averageGamma - s.averageTargetGamma));
    return lines;
}

ToolSubCommand MeasureSubCommand() {
    return {QStringLiteral("measure"),
            QStringLiteral("SERIES [--meter spotread|simulated] [--window PCT|--field]\n"
                           "[--settle MS] [--target bt1886|gamma:X|srgb] [--csv FILE]\n"
                           "[--ti3 FILE] [--range standard|full] [--display SPEC]\n"
                           "[--spotread PATH] [--meter-port N] [--display-type X]\n"
                           "[--correction FILE] [--observer X] [--no-calibrate]\n"
                           "[--until-stable] [--insert-every N] [--insert-seconds S]\n"
                           "[--insert-level PCT]"),
            QStringLiteral("show each patch of SERIES, read it with the meter\n"
                           "and judge the display: grayscale, grayscale-N,\n"
                           "near-black, near-white, primaries, primaries-75,\n"
                           "saturation, colorchecker or a CSV file of levels;\n"
                           "--meter simulated reads the generator's picture\n"
                           "through --display (e.g. gamma=2.2,red-gain=1.05)"),
            1,
            1,
            MeasureOptions(),
            [](const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
                r.measure = std::make_shared<MeasureRequest>();
                return ParseMeasureCommand(args, parser, *r.measure);
            },
            &ToolRun::runMeasure,
            true};
}

// ---- The run ------------------------------------------------------------------------------

int ToolRun::runMeasure() {
    if (!request_.measure)
        return ExitUsage;
    const MeasureRequest &m = *request_.measure;
    const int connected = connect();
    if (connected != ExitOk)
        return connected;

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

    std::unique_ptr<Meter> meter;
    if (m.meter == MeasureRequest::MeterKind::Simulated) {
        auto simulated = std::make_unique<SimulatedMeter>(m.display);
        // The in-process generator shows its own picture; one behind a port is followed by
        // the words it acknowledged.
        auto *virtualPort = qobject_cast<VirtualSerialPort *>(session_->channel()->port());
        if (virtualPort && virtualPort->openDevice())
            simulated->watch(virtualPort->openDevice(), session_.get());
        else
            simulated->mirror(session_.get());
        meter = std::move(simulated);
    } else {
        meter = std::make_unique<SpotreadMeter>(m.spotread);
    }

    MeasurementLoop loop(session_.get(), meter.get());
    loop.setSequenceBase(exchanges_);
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !request_.quiet;
    const int total = m.series.patches.size();

    // A meter's request (a calibration position) waits for Enter on the terminal.
    QSocketNotifier *input = nullptr;
    QObject::connect(&loop, &MeasurementLoop::instruction, &loop, [&](const QString &text) {
        if (terminal)
            err_ << '\n';
        err_ << "hxt2416: the meter asks: " << text << Qt::endl;
        if (::isatty(STDIN_FILENO) != 1) {
            err_ << "hxt2416: no terminal to answer from: the measurement stops" << Qt::endl;
            loop.stop();
            meter->close();
            return;
        }
        err_ << "hxt2416: press Enter when done" << Qt::endl;
        if (!input) {
            input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &loop);
            QObject::connect(input, &QSocketNotifier::activated, &loop, [&] {
                char buffer[256];
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                input->setEnabled(false);
                if (n <= 0) {
                    loop.stop();
                    meter->close();
                    return;
                }
                meter->proceed();
            });
        }
        input->setEnabled(true);
    });

    QObject::connect(&loop, &MeasurementLoop::patchMeasured, &loop, [&](const MeasuredPatch &p) {
        if (!request_.quiet) {
            const Reading &r = p.reading;
            out_ << p.index + 1 << '\t' << r.patch << '\t' << number(r.percent.r, 2) << ' '
                 << number(r.percent.g, 2) << ' ' << number(r.percent.b, 2) << '\t'
                 << number(r.xyz.X, 4) << ' ' << number(r.xyz.Y, 4) << ' ' << number(r.xyz.Z, 4)
                 << '\n';
            out_.flush();
        }
        if (terminal) {
            const int done = p.index + 1;
            const double left = loop.averagePatchMs() * (total - done) / 1000.0;
            err_ << QStringLiteral("\r%1/%2  %3  time left %4   ")
                        .arg(done)
                        .arg(total)
                        .arg(p.reading.patch)
                        .arg(DurationText(left))
                 << Qt::flush;
        }
    });

    bool completed = false;
    QString endMessage;
    QEventLoop wait;
    QObject::connect(&loop, &MeasurementLoop::finished, &wait,
                     [&](bool done, const QString &message) {
                         completed = done;
                         endMessage = message;
                         wait.quit();
                     });
    onInterrupt_ = [&loop] { loop.stop(); };

    QString refused;
    if (!loop.start(m.series, m.loop, &refused)) {
        onInterrupt_ = nullptr;
        err_ << "hxt2416: " << refused << Qt::endl;
        return ExitUsage;
    }
    if (loop.state() != MeasurementLoop::State::Finished)
        wait.exec();
    onInterrupt_ = nullptr;
    meter->close();
    if (terminal)
        err_ << '\n';

    // Whatever was measured is kept, also from a run that ended early.
    MeasureRun run;
    run.header.programVersion = QCoreApplication::applicationVersion();
    run.header.range = loop.range();
    run.header.window =
        m.loop.field ? QStringLiteral("field") : QStringLiteral("%1%").arg(m.loop.windowPercent);
    run.header.series = m.series.name;
    run.header.meter = meter->name();
    run.header.meterArguments = meter->arguments();
    run.header.correction = m.spotread.correction;
    run.header.observer = m.spotread.observer;
    run.header.target = m.target;
    for (const MeasuredPatch &p : loop.measured())
        run.readings << p.reading;

    int exit = ExitOk;
    if (!completed) {
        err_ << "hxt2416: the measurement ended after " << run.readings.size() << " of " << total
             << " patches: " << endMessage << Qt::endl;
        switch (loop.endCause()) {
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
    if (run.readings.isEmpty())
        return exit;

    QString why;
    if (!m.csvPath.isEmpty() && !WriteMeasureCsv(m.csvPath, run, &why)) {
        err_ << "hxt2416: cannot write " << m.csvPath << ": " << why << Qt::endl;
        exit = exit == ExitOk ? ExitUsage : exit;
    }
    if (!m.ti3Path.isEmpty() && !WriteMeasureTi3(m.ti3Path, run, Ti3Values::Measured, &why)) {
        err_ << "hxt2416: cannot write " << m.ti3Path << ": " << why << Qt::endl;
        exit = exit == ExitOk ? ExitUsage : exit;
    }
    if (!request_.quiet) {
        const Results results = ComputeResults(run.readings, m.target);
        for (const QString &line : MeasureSummaryLines(results.summary, m.target))
            out_ << line << '\n';
        out_.flush();
    }
    return exit;
}
