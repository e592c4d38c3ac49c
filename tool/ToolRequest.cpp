#include "tool/ToolRequest.h"

#include "history/HistoryFileIO.h"
#include "protocol/Levels.h"
#include "protocol/WordCheck.h"
#include "session/TrafficLog.h"
#include "tool/ToolNames.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>

namespace {

// A whole decimal number within bounds; the command line takes nothing looser.
bool readCount(const QString &text, int low, int high, int *value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// A level as typed must be a number through and through: "50abc" would be read as 50 by the
// window's field, but on a command line it is far more likely a mistake.
bool isLevelText(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

bool isColourKind(UserPatternKind kind) {
    return kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
}

} // namespace

ToolParse ParseToolArguments(const QStringList &arguments) {
    ToolParse result;
    ToolRequest &r = result.request;

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption portOpt(QStringLiteral("port"), {}, QStringLiteral("name"));
    const QCommandLineOption baudOpt(QStringLiteral("baud"), {}, QStringLiteral("rate"));
    const QCommandLineOption virtualOpt(QStringLiteral("virtual"));
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), {}, QStringLiteral("ms"));
    const QCommandLineOption jsonOpt(QStringLiteral("json"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"));
    const QCommandLineOption logOpt(QStringLiteral("log"), {}, QStringLiteral("file"));
    const QCommandLineOption versionOpt(QStringLiteral("version"));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption packingOpt(QStringLiteral("3d"), {}, QStringLiteral("packing"));
    const QCommandLineOption scaleOpt(QStringLiteral("scale"), {}, QStringLiteral("scale"));
    const QCommandLineOption rangeOpt(QStringLiteral("range"), {}, QStringLiteral("range"));
    const QCommandLineOption fromOpt(QStringLiteral("from"), {}, QStringLiteral("n"));
    const QCommandLineOption countOpt(QStringLiteral("count"), {}, QStringLiteral("n"));
    const QCommandLineOption pauseOpt(QStringLiteral("pause"), {}, QStringLiteral("ms"));
    const QCommandLineOption keepGoingOpt(QStringLiteral("keep-going"));
    const QCommandLineOption levelsOpt(QStringLiteral("levels"), {}, QStringLiteral("levels"));
    const QCommandLineOption windowOpt(QStringLiteral("window"), {}, QStringLiteral("pct"));
    parser.addOptions({portOpt, baudOpt, virtualOpt, timeoutOpt, jsonOpt, quietOpt, logOpt,
                       versionOpt, helpOpt, packingOpt, scaleOpt, rangeOpt, fromOpt, countOpt,
                       pauseOpt, keepGoingOpt, levelsOpt, windowOpt});

    QStringList argv = arguments;
    argv.prepend(QStringLiteral("hxt2416"));
    if (!parser.parse(argv)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(helpOpt)) {
        r.command = ToolCommand::Help;
        return result;
    }
    if (parser.isSet(versionOpt)) {
        r.command = ToolCommand::Version;
        return result;
    }

    r.port = parser.value(portOpt);
    r.virtualGenerator = parser.isSet(virtualOpt);
    r.json = parser.isSet(jsonOpt);
    r.quiet = parser.isSet(quietOpt);
    r.logPath = parser.value(logOpt);
    if (parser.isSet(portOpt) && r.port.isEmpty()) {
        result.error = QStringLiteral("--port needs a port name, a device path or serial:NUMBER");
        return result;
    }
    if (r.port.startsWith(QLatin1String("serial:"), Qt::CaseInsensitive) && r.port.size() == 7) {
        result.error = QStringLiteral("--port serial: needs the serial number after the colon");
        return result;
    }
    if (parser.isSet(baudOpt) && !readCount(parser.value(baudOpt), 50, 4000000, &r.baud)) {
        result.error = QStringLiteral("--baud takes a bit rate from 50 to 4000000, not \"%1\"")
                           .arg(parser.value(baudOpt));
        return result;
    }
    if (parser.isSet(timeoutOpt) &&
        !readCount(parser.value(timeoutOpt), 1, 3600000, &r.timeoutMs)) {
        result.error = QStringLiteral("--timeout takes milliseconds from 1 to 3600000, not \"%1\"")
                           .arg(parser.value(timeoutOpt));
        return result;
    }
    if (parser.isSet(logOpt) && r.logPath.isEmpty()) {
        result.error = QStringLiteral("--log needs a file name");
        return result;
    }

    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        result.error = QStringLiteral("no sub-command given (see --help)");
        return result;
    }
    const QString sub = args.takeFirst().toLower();
    r.what = sub;

    // Options that only one sub-command takes are refused elsewhere, so that a mistyped
    // command line never does something other than what was meant.
    const auto onlyFor = [&](const QCommandLineOption &opt, const QString &owner) {
        if (parser.isSet(opt) && sub != owner) {
            result.error = QStringLiteral("--%1 belongs to \"%2\", not to \"%3\"")
                               .arg(opt.names().constFirst(), owner, sub);
            return false;
        }
        return true;
    };
    if (!onlyFor(packingOpt, QStringLiteral("format")) ||
        !onlyFor(scaleOpt, QStringLiteral("user")) || !onlyFor(fromOpt, QStringLiteral("replay")) ||
        !onlyFor(countOpt, QStringLiteral("replay")) ||
        !onlyFor(pauseOpt, QStringLiteral("replay")) ||
        !onlyFor(keepGoingOpt, QStringLiteral("replay")) ||
        !onlyFor(windowOpt, QStringLiteral("argyll")))
        return result;
    const bool linkCommand = sub == QLatin1String("resolve") || sub == QLatin1String("argyll");
    if (parser.isSet(levelsOpt) && !linkCommand) {
        result.error =
            QStringLiteral("--levels belongs to \"resolve\" and \"argyll\", not to \"%1\"")
                .arg(sub);
        return result;
    }
    if (parser.isSet(rangeOpt) && !linkCommand && sub != QLatin1String("user")) {
        result.error = QStringLiteral("--range belongs to \"user\", \"resolve\" and \"argyll\", "
                                      "not to \"%1\"")
                           .arg(sub);
        return result;
    }

    const auto wantArgs = [&](int low, int high, const QString &form) {
        if (args.size() < low || (high >= 0 && args.size() > high)) {
            result.error = QStringLiteral("usage: hxt2416 %1").arg(form);
            return false;
        }
        return true;
    };

    if (sub == QLatin1String("ports")) {
        if (!wantArgs(0, 0, QStringLiteral("ports")))
            return result;
        r.command = ToolCommand::Ports;
    } else if (sub == QLatin1String("send")) {
        if (!wantArgs(1, -1, QStringLiteral("send WORD...")))
            return result;
        for (const QString &word : args) {
            const QString fault = WordFault(word);
            if (!fault.isEmpty()) {
                result.error = QStringLiteral("the word \"%1\" cannot be sent: %2")
                                   .arg(EscapeBytes(word.left(kMaxWordLength).toUtf8()), fault);
                return result;
            }
        }
        r.command = ToolCommand::Send;
        r.words = args;
    } else if (sub == QLatin1String("pattern")) {
        if (!wantArgs(1, 1, QStringLiteral("pattern NAME")))
            return result;
        const NamedChoice choice = FindPattern(args.constFirst());
        if (!choice.ok()) {
            result.error = choice.error;
            return result;
        }
        r.command = ToolCommand::Words;
        r.words = choice.words;
    } else if (sub == QLatin1String("format")) {
        if (!wantArgs(1, 1, QStringLiteral("format CAPTION [--3d fp|ssh|tb]")))
            return result;
        const NamedChoice choice = FindFormat(args.constFirst(), parser.value(packingOpt));
        if (!choice.ok()) {
            result.error = choice.error;
            return result;
        }
        r.command = ToolCommand::Words;
        r.words = choice.words;
    } else if (SettingNames().contains(sub)) {
        if (!wantArgs(1, 1, sub + QStringLiteral(" CAPTION")))
            return result;
        const NamedChoice choice = FindSetting(sub, args.constFirst());
        if (!choice.ok()) {
            result.error = choice.error;
            return result;
        }
        r.command = ToolCommand::Words;
        r.words = choice.words;
    } else if (sub == QLatin1String("user")) {
        const QString form = QStringLiteral("user %1 LEVELS... [--scale pct|8|10] "
                                            "[--range standard|full]")
                                 .arg(UserPatternKindNames().join(QLatin1Char('|')));
        if (!wantArgs(2, 4, form))
            return result;
        UserPatternKind kind;
        if (!FindUserPatternKind(args.constFirst(), &kind)) {
            result.error =
                QStringLiteral("unknown user pattern \"%1\"; one of: %2")
                    .arg(args.constFirst(), UserPatternKindNames().join(QStringLiteral(", ")));
            return result;
        }
        ValueScale scale = ValueScale::Percent;
        const QString scaleText = parser.value(scaleOpt).toLower();
        if (scaleText == QLatin1String("8"))
            scale = ValueScale::EightBit;
        else if (scaleText == QLatin1String("10"))
            scale = ValueScale::TenBit;
        else if (parser.isSet(scaleOpt) && scaleText != QLatin1String("pct")) {
            result.error = QStringLiteral("--scale takes pct, 8 or 10, not \"%1\"")
                               .arg(parser.value(scaleOpt));
            return result;
        }
        HdmiRange range = HdmiRange::Standard;
        const QString rangeText = parser.value(rangeOpt).toLower();
        if (rangeText == QLatin1String("full"))
            range = HdmiRange::Full;
        else if (parser.isSet(rangeOpt) && rangeText != QLatin1String("standard")) {
            result.error = QStringLiteral("--range takes standard or full, not \"%1\"")
                               .arg(parser.value(rangeOpt));
            return result;
        }
        const QStringList typed = args.mid(1);
        const int needed = isColourKind(kind) ? 3 : 1;
        if (typed.size() != needed) {
            result.error = QStringLiteral("%1 takes %2, not %3 level(s)")
                               .arg(args.constFirst(),
                                    needed == 3 ? QStringLiteral("three levels (red, green, blue)")
                                                : QStringLiteral("one level"))
                               .arg(typed.size());
            return result;
        }
        // Read, rounded and clamped as the window reads its level fields.
        QStringList levels;
        for (const QString &text : typed) {
            if (!isLevelText(text)) {
                result.error = QStringLiteral("the level \"%1\" is not a number").arg(text);
                return result;
            }
            const int level = LevelFromText(text, scale, range);
            const qint64 typedLevel = WholeLevel(ParseLeadingNumber(text));
            if (typedLevel != level) {
                const LevelBounds bounds = LevelLimits(scale, range);
                r.warnings << QStringLiteral("the level %1 is outside %2..%3 and goes out as %4")
                                  .arg(text.trimmed())
                                  .arg(bounds.low)
                                  .arg(bounds.high)
                                  .arg(level);
            }
            levels << FormatLevel(level);
        }
        r.command = ToolCommand::Words;
        r.words = PlanUserPattern(kind, scale, levels).words();
    } else if (sub == QLatin1String("replay")) {
        if (!wantArgs(1, 1,
                      QStringLiteral("replay FILE [--from N] [--count N] [--pause MS] "
                                     "[--keep-going]")))
            return result;
        r.command = ToolCommand::Replay;
        r.replayFile = args.constFirst();
        r.keepGoing = parser.isSet(keepGoingOpt);
        if (parser.isSet(fromOpt) &&
            !readCount(parser.value(fromOpt), 1, kMaxHistoryRows, &r.from)) {
            result.error = QStringLiteral("--from takes a row number from 1, not \"%1\"")
                               .arg(parser.value(fromOpt));
            return result;
        }
        if (parser.isSet(countOpt) &&
            !readCount(parser.value(countOpt), 1, kMaxHistoryRows, &r.count)) {
            result.error = QStringLiteral("--count takes a number of rows from 1, not \"%1\"")
                               .arg(parser.value(countOpt));
            return result;
        }
        if (parser.isSet(pauseOpt) && !readCount(parser.value(pauseOpt), 0, 3600000, &r.pauseMs)) {
            result.error = QStringLiteral("--pause takes milliseconds from 0 to 3600000, not "
                                          "\"%1\"")
                               .arg(parser.value(pauseOpt));
            return result;
        }
    } else if (sub == QLatin1String("resolve") || sub == QLatin1String("argyll")) {
        const QString none;
        if (!ParseLinkCommand(sub, args, parser.isSet(levelsOpt) ? parser.value(levelsOpt) : none,
                              parser.isSet(windowOpt) ? parser.value(windowOpt) : none,
                              parser.isSet(rangeOpt) ? parser.value(rangeOpt) : none, r,
                              result.error))
            return result;
    } else {
        QStringList commands = {QStringLiteral("ports"),   QStringLiteral("send"),
                                QStringLiteral("pattern"), QStringLiteral("format"),
                                QStringLiteral("user"),    QStringLiteral("replay"),
                                QStringLiteral("resolve"), QStringLiteral("argyll")};
        commands += SettingNames();
        result.error = QStringLiteral("unknown sub-command \"%1\"; nearest: %2")
                           .arg(sub, NearestNames(sub, commands).join(QStringLiteral(", ")));
        return result;
    }
    return result;
}

bool ParseLinkCommand(const QString &sub, const QStringList &args, const QString &levelsText,
                      const QString &windowText, const QString &rangeText, ToolRequest &r,
                      QString &error) {
    const bool argyll = sub == QLatin1String("argyll");
    if (args.size() > 1) {
        error = argyll ? QStringLiteral("usage: hxt2416 argyll [HOST][:PORT] [--window PCT] "
                                        "[--levels full|video] [--range standard|full]")
                       : QStringLiteral("usage: hxt2416 resolve [HOST][:PORT] "
                                        "[--levels full|video] [--range standard|full]");
        return false;
    }
    r.command = argyll ? ToolCommand::Argyll : ToolCommand::Resolve;
    r.address = ParseResolveAddress(args.value(0), argyll ? 8080 : 20002);
    if (!r.address.ok) {
        error = r.address.error;
        return false;
    }
    // ArgyllCMS writes full-range colours unless run with -E; the Resolve link has always read
    // 8-bit levels as video levels.
    r.levels = argyll ? EightBitLevels::Full : EightBitLevels::Video;
    if (!levelsText.isNull() && !ParseEightBitLevels(levelsText, &r.levels)) {
        error = QStringLiteral("--levels takes full or video, not \"%1\"").arg(levelsText);
        return false;
    }
    r.windowPercent = 0;
    if (!windowText.isNull()) {
        QString text = windowText.trimmed();
        if (text.endsWith(QLatin1Char('%')))
            text.chop(1);
        bool ok = false;
        const double percent = text.toDouble(&ok);
        const QList<double> &sizes = WindowSizePercents();
        if (!ok || !sizes.contains(percent)) {
            QStringList names;
            for (double size : sizes)
                names << QString::number(size);
            error = QStringLiteral("--window takes one of the generator's window sizes (%1), not "
                                   "\"%2\"")
                        .arg(names.join(QStringLiteral(", ")), windowText);
            return false;
        }
        r.windowPercent = percent;
    }
    r.rangeKnown = !rangeText.isNull();
    if (r.rangeKnown) {
        const QString range = rangeText.trimmed().toLower();
        if (range != QLatin1String("standard") && range != QLatin1String("full")) {
            error = QStringLiteral("--range takes standard or full, not \"%1\"").arg(rangeText);
            return false;
        }
        r.range = range == QLatin1String("full") ? HdmiRange::Full : HdmiRange::Standard;
    }
    return true;
}

QStringList LoadReplay(ToolRequest &request) {
    QList<HistoryRow> rows;
    const QString failure = ReadHistoryFile(request.replayFile, &rows);
    if (!failure.isEmpty())
        return {QStringLiteral("%1: %2").arg(request.replayFile, failure)};
    QStringList problems;
    request.steps.clear();
    for (int i = 0; i < rows.size(); ++i) {
        ReplayStep step;
        step.line = i + 1;
        step.row = rows.at(i);
        step.plan = PlanReplay(step.row);
        // A key that names no pattern sends nothing in the window; here it is most likely a
        // damaged or foreign file, so it is reported like any other bad row. A blank line is
        // different: the window writes none, but shows one as an empty row that sends nothing
        // (an editor's trailing blank line is the usual source), and so does the tool.
        if (!step.plan.refused && step.plan.words.isEmpty() && step.row != HistoryRow()) {
            step.plan.refused = true;
            step.plan.reason = step.row.key().isEmpty()
                                   ? QStringLiteral("the row has no pattern key")
                                   : QStringLiteral("\"%1\" names no pattern")
                                         .arg(EscapeBytes(step.row.key().toLatin1()));
        }
        if (step.plan.refused)
            problems << QStringLiteral("%1:%2: %3")
                            .arg(request.replayFile)
                            .arg(step.line)
                            .arg(step.plan.reason);
        request.steps.append(step);
    }
    if (request.from > rows.size() && !rows.isEmpty())
        problems << QStringLiteral("%1: --from %2 is past the last row (%3)")
                        .arg(request.replayFile)
                        .arg(request.from)
                        .arg(rows.size());
    if (std::all_of(rows.cbegin(), rows.cend(),
                    [](const HistoryRow &row) { return row == HistoryRow(); }))
        problems << QStringLiteral("%1: the file holds no rows").arg(request.replayFile);
    return problems;
}

QString ToolHelpText() {
    return QStringLiteral(
        "Usage: hxt2416 [OPTIONS] COMMAND [ARGUMENTS]\n"
        "Drives an HXT-2416 test-pattern generator from a shell or a script.\n"
        "\n"
        "Commands:\n"
        "  ports                      list the serial ports; '*' marks the generator\n"
        "  send WORD...               send command words as typed, print each reply\n"
        "  pattern NAME               a catalogue pattern by history name or caption\n"
        "                             (ColorBars75, \"75% Colorbars\")\n"
        "  format CAPTION [--3d fp|ssh|tb]\n"
        "                             a video format by its menu caption (1080p59.94)\n"
        "  output CAPTION             \"YCbCr 4:2:2 8-bit\", \"YCbCr 4:2:2 10-bit\",\n"
        "                             \"YCbCr 4:4:4\", RGB-Video, RGB-PC\n"
        "  deepcolor 8|10|12          deep-colour depth\n"
        "  channels CAPTION           YCbCr, \"Y only\", ... (or GBR, \"G only\", ...)\n"
        "  gray2color CAPTION         Off, Green, Blue, Red, Cyan, Yellow, Magenta\n"
        "  wsize CAPTION              window size: 5% ... 20%\n"
        "  cbsize CAPTION             checkerboard size: 2x2 ... 9x9\n"
        "  gspluge on|off             gray-scale PLUGE\n"
        "  range standard|full        HDMI range\n"
        "  user KIND LEVELS... [--scale pct|8|10] [--range standard|full]\n"
        "                             a user pattern as the window's button sends it;\n"
        "                             KIND: window, field, checker, invchecker (one\n"
        "                             level), colorwindow, colorfield (red green blue),\n"
        "                             border (one level)\n"
        "  replay FILE [--from N] [--count N] [--pause MS] [--keep-going]\n"
        "                             send the rows of a history file in order\n"
        "  resolve [HOST][:PORT] [--levels full|video] [--range standard|full]\n"
        "                             show the patches a calibration program serves\n"
        "                             over the Resolve protocol (default\n"
        "                             127.0.0.1:20002) until interrupted\n"
        "  argyll [HOST][:PORT] [--window PCT] [--levels full|video]\n"
        "         [--range standard|full]\n"
        "                             show the colours of ArgyllCMS's web display\n"
        "                             (dispcal -dweb ..., default 127.0.0.1:8080) until\n"
        "                             interrupted; --window: a centred window of PCT %\n"
        "                             (5, 7.5, 10, 10.8, 12.5, 15, 17.5, 20) instead of\n"
        "                             a colour field\n"
        "                             --levels: how 8-bit levels become 10-bit codes:\n"
        "                             full 0-255 -> 0-1023 (argyll's default) or video\n"
        "                             times 4, 16-235 -> 64-940 (resolve's default)\n"
        "                             --range: the generator's HDMI range, when known,\n"
        "                             so that levels it cannot show are pointed out\n"
        "\n"
        "Options:\n"
        "  --port NAME|PATH|serial:NUMBER\n"
        "                             the generator's port: a name from 'ports', a\n"
        "                             device path, or the adapter's USB serial number;\n"
        "                             without it every port is asked \"ver?\"\n"
        "  --baud N                   bit rate (default 115200)\n"
        "  --virtual                  an in-process virtual generator instead of a port\n"
        "  --timeout MS               reply time limit per word (default 1000)\n"
        "  --json                     one JSON object per line on standard output\n"
        "  --quiet                    no result lines and no progress messages\n"
        "  --log FILE                 append every exchange to FILE as JSON lines\n"
        "  --version, --help\n"
        "\n"
        "Exit codes:\n"
        "  0  every word answered \"OK\"\n"
        "  1  a word answered \"ER\"\n"
        "  2  usage error: unknown command, pattern, format or option, a level that is\n"
        "     not a number, a bad history file; nothing was sent (replay --keep-going:\n"
        "     the sound rows were sent, the refused ones skipped)\n"
        "  3  no generator found, the port could not be opened, or it vanished\n"
        "  4  time-out: no reply within the time limit\n"
        "  5  the generator's firmware is not 4.7 (demo mode): nothing was sent\n");
}
