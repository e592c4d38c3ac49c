#include "tool/ToolMeasure.h"

#include "measure/MeasureFile.h"
#include "measure/SimulatedMeter.h"
#include "session/GeneratorSession.h"
#include "sim/VirtualSerialPort.h"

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

} // namespace

QString MeasureNumber(double v, int decimals) {
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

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
            valueOption("target-ti3", "file"),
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
    m.targetTi3Path = value("target-ti3");
    if ((given("csv") && m.csvPath.isEmpty()) || (given("ti3") && m.ti3Path.isEmpty()) ||
        (given("target-ti3") && m.targetTi3Path.isEmpty()))
        return QStringLiteral("--csv, --ti3 and --target-ti3 need a file name");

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
