#include "tool/ToolRequest.h"
#include "tool/ToolMeasure.h"

#include "calibration/ArgyllRules.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/Levels.h"
#include "protocol/WordCheck.h"
#include "tool/ToolNames.h"

#include <QCommandLineParser>
#include <QRegularExpression>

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

// "-5" or "-.5": a command line splits it as options, so it is named before the parser sees it.
bool looksNegative(const QString &text) {
    const QString t = text.trimmed();
    return t.size() > 1 && t.at(0) == QLatin1Char('-') &&
           (t.at(1).isDigit() ||
            (t.at(1) == QLatin1Char('.') && t.size() > 2 && t.at(2).isDigit()));
}

QString negativeLevel(const QString &text) {
    return QStringLiteral("levels are not negative: \"%1\" (the lowest level is 0)")
        .arg(text.trimmed());
}

bool isColourKind(UserPatternKind kind) {
    return kind == UserPatternKind::ColorWindow || kind == UserPatternKind::ColorField;
}

} // namespace

namespace {

QCommandLineOption valueOption(const char *name, const char *valueName) {
    return QCommandLineOption(QString::fromLatin1(name), {}, QString::fromLatin1(valueName));
}

// A name-to-words sub-command's result.
QString takeChoice(const NamedChoice &choice, ToolRequest &r) {
    if (!choice.ok())
        return choice.error;
    r.words = choice.words;
    return {};
}

QString parseSend(const QStringList &args, const QCommandLineParser &, ToolRequest &r) {
    for (const QString &word : args) {
        const QString fault = WordFault(word);
        if (!fault.isEmpty())
            return QStringLiteral("the word \"%1\" cannot be sent: %2")
                .arg(EscapeBytes(word.left(kMaxWordLength).toUtf8()), fault);
    }
    r.words = args;
    return {};
}

QString parseUser(const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
    UserPatternKind kind;
    if (!FindUserPatternKind(args.constFirst(), &kind))
        return QStringLiteral("unknown user pattern \"%1\"; one of: %2")
            .arg(args.constFirst(), UserPatternKindNames().join(QStringLiteral(", ")));
    ValueScale scale = ValueScale::Percent;
    const QString scaleText = parser.value(QStringLiteral("scale")).toLower();
    if (scaleText == QLatin1String("8"))
        scale = ValueScale::EightBit;
    else if (scaleText == QLatin1String("10"))
        scale = ValueScale::TenBit;
    else if (parser.isSet(QStringLiteral("scale")) && scaleText != QLatin1String("pct"))
        return QStringLiteral("--scale takes pct, 8 or 10, not \"%1\"")
            .arg(parser.value(QStringLiteral("scale")));
    HdmiRange range = HdmiRange::Standard;
    const QString rangeText = parser.value(QStringLiteral("range")).toLower();
    if (rangeText == QLatin1String("full"))
        range = HdmiRange::Full;
    else if (parser.isSet(QStringLiteral("range")) && rangeText != QLatin1String("standard"))
        return QStringLiteral("--range takes standard or full, not \"%1\"")
            .arg(parser.value(QStringLiteral("range")));
    const QStringList typed = args.mid(1);
    const int needed = isColourKind(kind) ? 3 : 1;
    if (typed.size() != needed)
        return QStringLiteral("%1 takes %2, not %3 level(s)")
            .arg(args.constFirst(), needed == 3 ? QStringLiteral("three levels (red, green, blue)")
                                                : QStringLiteral("one level"))
            .arg(typed.size());
    // Read, rounded and clamped as the window reads its level fields.
    QStringList levels;
    for (const QString &text : typed) {
        if (looksNegative(text))
            return negativeLevel(text);
        if (!isLevelText(text))
            return QStringLiteral("the level \"%1\" is not a number").arg(text);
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
    r.words = PlanUserPattern(kind, scale, levels).words();
    return {};
}

QString parseReplay(const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
    r.replayFile = args.constFirst();
    r.keepGoing = parser.isSet(QStringLiteral("keep-going"));
    const auto count = [&](const char *name, int low, int high, int *value, const char *what) {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option) || readCount(parser.value(option), low, high, value))
            return QString();
        return QStringLiteral("--%1 takes %2, not \"%3\"")
            .arg(option, QString::fromLatin1(what), parser.value(option));
    };
    for (const QString &error :
         {count("from", 1, kMaxHistoryRows, &r.from, "a row number from 1"),
          count("count", 1, kMaxHistoryRows, &r.count, "a number of rows from 1"),
          count("pause", 0, 3600000, &r.pauseMs, "milliseconds from 0 to 3600000"),
          count("replug-wait", 0, 86400, &r.replugWaitS, "seconds from 0 to 86400")})
        if (!error.isEmpty())
            return error;
    return {};
}

QString parseServe(const QStringList &, const QCommandLineParser &parser, ToolRequest &r) {
    const QString option = QStringLiteral("remote");
    if (!parser.isSet(option))
        return {};
    const ListenAddress listen = ParseListenAddress(parser.value(option));
    if (!listen.ok)
        return QStringLiteral("--remote takes [ADDRESS:]PORT: %1").arg(listen.error);
    r.remoteAddress = listen.address;
    r.remotePort = listen.port;
    return {};
}

ToolSubCommand MeasureSubCommand() {
    return {QStringLiteral("measure"),
            QStringLiteral("SERIES [--meter spotread|simulated] [--window PCT|--field]\n"
                           "[--settle MS] [--target bt1886|bt1886:X|gamma:X|srgb]\n"
                           "[--csv FILE] [--ti3 FILE] [--target-ti3 FILE]\n"
                           "[--range standard|full]\n"
                           "[--resume FILE [--retake N,...]]\n"
                           "[--display SPEC]\n"
                           "[--spotread PATH] [--meter-port N] [--display-type X]\n"
                           "[--correction FILE] [--observer X] [--no-calibrate]\n"
                           "[--until-stable] [--insert-every N] [--insert-seconds S]\n"
                           "[--insert-level PCT]"),
            QStringLiteral("show each patch of SERIES, read it with the meter\n"
                           "and judge the display: grayscale, grayscale-N,\n"
                           "near-black, near-white, primaries, primaries-75,\n"
                           "saturation, colorchecker or a CSV file of levels;\n"
                           "--meter simulated reads the generator's picture\n"
                           "through --display (e.g. gamma=2.2,red-gain=1.05);\n"
                           "prints a row per patch (Y, x, y, dE2000, gamma,\n"
                           "R/G/B balance) and what to adjust, largest error\n"
                           "first; --json: one object per reading and one for\n"
                           "the summary"),
            1,
            1,
            MeasureOptions(),
            [](const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
                r.measure = std::make_shared<MeasureRequest>();
                return ParseMeasureCommand(args, parser, *r.measure);
            },
            ToolAction::Measure,
            true};
}

ToolSubCommand setting(const QString &setting, const QString &usage, const QString &summary) {
    return {setting,
            usage,
            summary,
            1,
            1,
            {},
            [setting](const QStringList &args, const QCommandLineParser &, ToolRequest &r) {
                return takeChoice(FindSetting(setting, args.constFirst()), r);
            },
            ToolAction::Words};
}

QList<ToolSubCommand> buildSubCommands() {
    QList<ToolSubCommand> table;
    table.append(
        {QStringLiteral("ports"),
         {},
         QStringLiteral("list the serial ports; '*' marks the generator"),
         0,
         0,
         {},
         [](const QStringList &, const QCommandLineParser &, ToolRequest &) { return QString(); },
         ToolAction::Ports});
    QStringList listable = ListableNames();
    listable.replace(int(listable.indexOf(QStringLiteral("output"))), QStringLiteral("outputs"));
    table.append({QStringLiteral("list"),
                  QStringLiteral("WHAT"),
                  WrappedList(QStringLiteral("the names the other sub-commands and history "
                                             "files take, with their captions; WHAT:"),
                              listable, 50),
                  1,
                  1,
                  {},
                  [](const QStringList &args, const QCommandLineParser &, ToolRequest &r) {
                      QString error;
                      ListNames(args.constFirst(), &r.listing, &error);
                      return error;
                  },
                  ToolAction::List});
    table.append({QStringLiteral("send"),
                  QStringLiteral("WORD..."),
                  QStringLiteral("send command words as typed, print each reply"),
                  1,
                  -1,
                  {},
                  parseSend,
                  ToolAction::Words});
    table.append({QStringLiteral("pattern"),
                  QStringLiteral("NAME"),
                  QStringLiteral("a catalogue pattern by history name or caption\n"
                                 "(ColorBars75, \"75% Colorbars\")"),
                  1,
                  1,
                  {},
                  [](const QStringList &args, const QCommandLineParser &, ToolRequest &r) {
                      return takeChoice(FindPattern(args.constFirst()), r);
                  },
                  ToolAction::Words});
    table.append({QStringLiteral("format"),
                  QStringLiteral("CAPTION [--3d fp|ssh|tb]"),
                  QStringLiteral("a video format by its menu caption (1080p59.94)"),
                  1,
                  1,
                  {valueOption("3d", "packing")},
                  [](const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
                      return takeChoice(
                          FindFormat(args.constFirst(), parser.value(QStringLiteral("3d"))), r);
                  },
                  ToolAction::Words});
    for (const SettingHelp &help : SettingHelpLines())
        table.append(setting(help.name, help.usage, help.summary));
    table.append({QStringLiteral("user"),
                  QStringLiteral("KIND LEVELS... [--scale pct|8|10] [--range standard|full]"),
                  QStringLiteral("a user pattern as the window's button sends it;\n"
                                 "KIND: window, field, checker, invchecker (one\n"
                                 "level), colorwindow, colorfield (red green blue),\n"
                                 "border (one level)"),
                  2,
                  4,
                  {valueOption("scale", "scale"), valueOption("range", "range")},
                  parseUser,
                  ToolAction::Words});
    table.append(
        {QStringLiteral("replay"),
         QStringLiteral("FILE [--from N] [--count N] [--pause MS] [--keep-going] "
                        "[--replug-wait S]"),
         QStringLiteral("send the rows of a history file in order; when the\n"
                        "generator's adapter is pulled, wait S seconds\n"
                        "(default 30) for it and resume at the row that\n"
                        "was not answered"),
         1,
         1,
         {valueOption("from", "n"), valueOption("count", "n"), valueOption("pause", "ms"),
          QCommandLineOption(QStringLiteral("keep-going")), valueOption("replug-wait", "seconds")},
         parseReplay,
         ToolAction::Replay});
    const auto linkParse = [](const QString &sub) {
        return [sub](const QStringList &args, const QCommandLineParser &parser, ToolRequest &r) {
            const auto given = [&parser](const char *option) {
                const QString name = QString::fromLatin1(option);
                return parser.isSet(name) ? parser.value(name) : QString();
            };
            QString error;
            ParseLinkCommand(sub, args, given("levels"), given("window"), given("range"), r, error);
            r.untilClosed = parser.isSet(QStringLiteral("until-closed"));
            return error;
        };
    };
    const QCommandLineOption levels = valueOption("levels", "levels");
    const QCommandLineOption range = valueOption("range", "range");
    const QCommandLineOption untilClosed(QStringLiteral("until-closed"));
    table.append({QStringLiteral("resolve"),
                  QStringLiteral("[HOST][:PORT] [--levels full|video] [--range standard|full]\n"
                                 "[--until-closed]"),
                  QStringLiteral("show the patches a calibration program serves\n"
                                 "over the Resolve protocol (default\n"
                                 "127.0.0.1:20002) until interrupted\n"
                                 "--until-closed: end (exit 0) when the program,\n"
                                 "once connected, closes the connection"),
                  0,
                  1,
                  {levels, range, untilClosed},
                  linkParse(QStringLiteral("resolve")),
                  ToolAction::Resolve,
                  true});
    // The window sizes of the generator's menu, as --window takes them.
    QStringList windowSizes;
    for (double percent : WindowSizePercents())
        windowSizes << QString::number(percent);
    table.append({QStringLiteral("argyll"),
                  QStringLiteral("[HOST][:PORT] [--window PCT] [--levels full|video]\n"
                                 "[--range standard|full] [--until-closed]"),
                  WrappedList(QStringLiteral("show the colours of ArgyllCMS's web display "
                                             "(dispcal -dweb ..., default 127.0.0.1:8080) until "
                                             "interrupted; --window: instead of a colour field, a "
                                             "centred window of PCT %:"),
                              windowSizes, 50) +
                      QStringLiteral("\n"
                                     "--levels: how 8-bit levels become 10-bit codes:\n"
                                     "full 0-255 -> 0-1023 or video times 4,\n"
                                     "16-235 -> 64-940 (ArgyllCMS run with -E)\n"
                                     "--range: the generator's HDMI range, when known,\n"
                                     "so that levels it cannot show are pointed out;\n"
                                     "without --levels, argyll reads video levels for\n"
                                     "standard, else full; resolve always video\n"
                                     "--until-closed: end (exit 0) when ArgyllCMS, once\n"
                                     "connected, ends its session (dispwin exits)"),
                  0,
                  1,
                  {valueOption("window", "pct"), levels, range, untilClosed},
                  linkParse(QStringLiteral("argyll")),
                  ToolAction::Argyll,
                  true});
    table.append(MeasureSubCommand());
    table.append({QStringLiteral("serve"),
                  QStringLiteral("[--remote [ADDR:]PORT]"),
                  QStringLiteral("the web remote without a window, until interrupted:\n"
                                 "prints the page's address (and, on a terminal, its\n"
                                 "QR code) on standard error; the history list is the\n"
                                 "window's and is saved when it ends; --remote as the\n"
                                 "window's (default 127.0.0.1:2416: this computer\n"
                                 "only; 0.0.0.0:PORT for every network; port 0: any\n"
                                 "free one)"),
                  0,
                  0,
                  {valueOption("remote", "[addr:]port")},
                  parseServe,
                  ToolAction::Serve,
                  true});
    return table;
}

// The help text's line for a sub-command: its usage, and its summary from column 30.
QString helpLines(const ToolSubCommand &sub) {
    const int column = 29;
    // A long usage goes on over several lines, each under the first argument.
    QString head = QStringLiteral("  ") +
                   (sub.usage.isEmpty() ? sub.name : sub.name + QLatin1Char(' ') + sub.usage);
    head.replace(QLatin1Char('\n'),
                 QLatin1Char('\n') + QString(sub.name.size() + 3, QLatin1Char(' ')));
    QStringList lines = sub.summary.split(QLatin1Char('\n'));
    QString text;
    if (!head.contains(QLatin1Char('\n')) && head.size() < column - 1)
        text = head.leftJustified(column) + lines.takeFirst() + QLatin1Char('\n');
    else
        text = head + QLatin1Char('\n');
    for (const QString &line : lines)
        text += QString(column, QLatin1Char(' ')) + line + QLatin1Char('\n');
    return text;
}

} // namespace

const QList<ToolSubCommand> &ToolSubCommands() {
    static const QList<ToolSubCommand> table = buildSubCommands();
    return table;
}

const ToolSubCommand *FindToolSubCommand(const QString &name) {
    for (const ToolSubCommand &sub : ToolSubCommands())
        if (sub.name.compare(name, Qt::CaseInsensitive) == 0)
            return &sub;
    return nullptr;
}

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
    parser.addOptions(
        {portOpt, baudOpt, virtualOpt, timeoutOpt, jsonOpt, quietOpt, logOpt, versionOpt, helpOpt});
    // An option several sub-commands take (--range) is listed once.
    QStringList optionNames;
    for (const ToolSubCommand &sub : ToolSubCommands())
        for (const QCommandLineOption &option : sub.options)
            if (!optionNames.contains(option.names().constFirst())) {
                optionNames << option.names().constFirst();
                parser.addOption(option);
            }

    QStringList argv = arguments;
    argv.prepend(QStringLiteral("hxt2416"));
    if (!parser.parse(argv)) {
        result.error = parser.errorText();
        // Only a user pattern takes bare numbers; elsewhere the parser's own words stand.
        const int sub = argv.indexOf(QRegularExpression(QStringLiteral("^user$"),
                                                        QRegularExpression::CaseInsensitiveOption));
        for (int i = sub + 1; sub > 0 && i < argv.size(); ++i)
            if (looksNegative(argv.at(i))) {
                result.error = negativeLevel(argv.at(i));
                break;
            }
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
    const QString name = args.takeFirst().toLower();
    r.what = name;
    const ToolSubCommand *sub = FindToolSubCommand(name);
    if (!sub) {
        QStringList names;
        for (const ToolSubCommand &known : ToolSubCommands())
            names << known.name;
        result.error = QStringLiteral("unknown sub-command \"%1\"; nearest: %2")
                           .arg(name, NearestNames(name, names).join(QStringLiteral(", ")));
        return result;
    }

    // Options that only one sub-command takes are refused elsewhere, so that a mistyped
    // command line never does something other than what was meant.
    for (const QString &option : optionNames) {
        if (!parser.isSet(option))
            continue;
        QStringList owners;
        bool mine = false;
        for (const ToolSubCommand &owner : ToolSubCommands())
            for (const QCommandLineOption &o : owner.options)
                if (o.names().constFirst() == option) {
                    owners << QStringLiteral("\"%1\"").arg(owner.name);
                    mine = mine || &owner == sub;
                }
        if (mine)
            continue;
        const QString last = owners.takeLast();
        const QString all =
            owners.isEmpty() ? last
                             : owners.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
        result.error = QStringLiteral("--%1 belongs to %2, not to \"%3\"").arg(option, all, name);
        return result;
    }

    if (args.size() < sub->minArgs || (sub->maxArgs >= 0 && args.size() > sub->maxArgs)) {
        QString usage = sub->usage.isEmpty() ? name : name + QLatin1Char(' ') + sub->usage;
        result.error = QStringLiteral("usage: hxt2416 %1")
                           .arg(usage.replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return result;
    }
    result.error = sub->parse(args, parser, r);
    if (result.ok()) {
        r.command = ToolCommand::Run;
        r.subCommand = sub;
    }
    return result;
}

bool ParseLinkCommand(const QString &sub, const QStringList &args, const QString &levelsText,
                      const QString &windowText, const QString &rangeText, ToolRequest &r,
                      QString &error) {
    const bool argyll = sub == QLatin1String("argyll");
    if (args.size() > 1) {
        error = argyll ? QStringLiteral("usage: hxt2416 argyll [HOST][:PORT] [--window PCT] "
                                        "[--levels full|video] [--range standard|full] "
                                        "[--until-closed]")
                       : QStringLiteral("usage: hxt2416 resolve [HOST][:PORT] "
                                        "[--levels full|video] [--range standard|full] "
                                        "[--until-closed]");
        return false;
    }
    r.address = ParseResolveAddress(args.value(0), argyll ? 8080 : 20002);
    if (!r.address.ok) {
        error = r.address.error;
        return false;
    }
    r.levelsChosen = !levelsText.isNull();
    if (r.levelsChosen && !ParseEightBitLevels(levelsText, &r.levels)) {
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
    // ArgyllCMS writes full levels unless run with -E, which suits a generator in the Standard
    // range; the Resolve link has always read 8-bit levels as video levels.
    if (!r.levelsChosen)
        r.levels = argyll ? ArgyllLevelsFor(r.rangeKnown, r.range) : EightBitLevels::Video;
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

const QList<ExitCodeInfo> &ExitCodes() {
    static const QList<ExitCodeInfo> table = {
        {ExitOk, "every word answered \"OK\"", " (serve: ended by a signal, history saved)"},
        {ExitError, "a word answered \"ER\"", " (the words after it were not sent)"},
        {ExitUsage, "usage error: the command line or a file named on it is wrong",
         ": an unknown command, pattern, format or option, a level that is not a number, a bad "
         "history file; nothing was sent (replay --keep-going: the sound rows were "
         "sent, the refused ones skipped); serve: the web remote cannot listen on that address"},
        {ExitNoGenerator, "no generator found, the port could not be opened, or it vanished", ""},
        {ExitTimedOut, "time-out: no reply within the time limit", ""},
        {ExitFirmware, "the generator's firmware is not 4.7", " (demo mode): nothing was sent"},
        {ExitMeter, "measure: the meter could not start or failed", ""},
        {ExitStopped, "measure: stopped before the last patch", " (what was read is kept)"},
        {ExitNotSaved, "serve: the history list could not be saved", " when it ended"},
        {ExitNotWritten, "measure: an output file could not be written",
         " (what was written is kept, and the --resume command line that measures the rest is "
         "printed)"},
    };
    return table;
}

namespace {
// The "Exit codes:" lines of --help, wrapped as the rest of the help text is.
QString exitCodesHelp() {
    // The help text's width; a long description goes on under its own first word.
    const int width = 79;
    const QString indent(5, QLatin1Char(' '));
    QString text = QStringLiteral("Exit codes:\n");
    for (const ExitCodeInfo &info : ExitCodes()) {
        QString line = QStringLiteral("  %1").arg(info.code).leftJustified(indent.size());
        const QStringList words =
            (QLatin1String(info.meaning) + QLatin1String(info.detail)).split(QLatin1Char(' '));
        bool first = true;
        for (const QString &word : words) {
            if (!first && line.size() + 1 + word.size() > width) {
                text += line + QLatin1Char('\n');
                line = indent + word;
            } else {
                line += (first ? QString() : QStringLiteral(" ")) + word;
            }
            first = false;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}
} // namespace

QString ToolHelpText() {
    QString commands;
    for (const ToolSubCommand &sub : ToolSubCommands())
        commands += helpLines(sub);
    return QStringLiteral("Usage: hxt2416 [OPTIONS] COMMAND [ARGUMENTS]\n"
                          "Drives an HXT-2416 test-pattern generator from a shell or a script.\n"
                          "\n"
                          "Commands:\n") +
           commands +
           QStringLiteral(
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
               "\n") +
           exitCodesHelp();
}
