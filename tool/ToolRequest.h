#pragma once

#include "calibration/ResolveRules.h"
#include "protocol/HistoryLine.h"
#include "protocol/ReplayPlan.h"
#include "remote/RemoteRules.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCommandLineParser;
struct MeasureRequest;
struct ToolRequest;
struct ToolSubCommand;

// The exit codes of hxt2416; the help text and the manual page list them.
enum ToolExit {
    ExitOk = 0,          // every word answered "OK"
    ExitError = 1,       // a word answered "ER"
    ExitUsage = 2,       // the command line or a file named on it is wrong; nothing was sent
    ExitNoGenerator = 3, // no generator found, the port did not open, or it vanished
    ExitTimedOut = 4,    // no reply within the time limit
    ExitFirmware = 5,    // the generator's firmware is not 4.7: nothing was sent
    ExitMeter = 6,       // measure: the meter could not start or failed
    ExitStopped = 7,     // measure: interrupted before the last patch (what was read is kept)
    ExitNotSaved = 8,    // serve: the history list could not be saved when it ended
    ExitNotWritten = 9,  // measure: an output file could not be written (what was, is kept)
};

// What main() does with a command line: print the help or the version, or run a sub-command.
enum class ToolCommand {
    Help,
    Version,
    Run, // ToolRequest::subCommand
};

// What a sub-command's run does; ToolRun carries each out. The request only names it, so the
// command line is read and checked without the code that talks to a generator.
enum class ToolAction {
    None,
    Ports,
    List,
    Words, // send `words`
    Replay,
    Resolve,
    Argyll,
    Measure,
    Serve,
};

// One row of a history file, planned before anything is sent.
struct ReplayStep {
    int line = 0; // in the file, from 1
    HistoryRow row;
    ReplayPlan plan;
};

// A command line, checked and worked out: everything the run needs, nothing still to decide.
struct ToolRequest {
    ToolCommand command = ToolCommand::Help;
    const ToolSubCommand *subCommand = nullptr; // with ToolCommand::Run
    QString what;                               // the sub-command as typed, for messages

    // Where the generator is.
    QString port; // name, device path or "serial:NUMBER"; empty: search as the window does
    qint32 baud = 115200;
    bool virtualGenerator = false;
    int timeoutMs = 1000;

    bool json = false;
    bool quiet = false;
    QString logPath;

    QStringList words;   // Send and Words, in wire order
    QStringList listing; // List: the lines to print
    // What the command line asked for but will not get as typed (a level clamped to its range).
    QStringList warnings;

    QString replayFile;
    int from = 1;    // first row to send, from 1
    int count = -1;  // rows to send; -1: to the end
    int pauseMs = 0; // between rows
    bool keepGoing = false;
    int replugWaitS = 30;    // how long a replay waits for its adapter to come back; 0: not at all
    QList<ReplayStep> steps; // every row of the file, see LoadReplay

    // Resolve and Argyll: where the calibration program is and how its levels are read.
    ResolveAddress address;
    // Without --levels the link's own rule decides (ArgyllCMS: they follow --range); `levels`
    // then says what that rule gives.
    EightBitLevels levels = EightBitLevels::Video;
    bool levelsChosen = false;
    // --until-closed: the run ends by itself once the calibration program, having been there,
    // ends its session.
    bool untilClosed = false;
    double windowPercent = 0; // Argyll: 0 for a colour field, else a generator window size
    bool rangeKnown = false;  // the generator's HDMI range, told with --range, for the notes
    HdmiRange range = HdmiRange::Standard;

    // Measure: what to show, how to read it and how to judge it (tool/ToolMeasure.h).
    std::shared_ptr<MeasureRequest> measure;
    // serve: where the web remote listens; as the window's remote unless --remote says.
    QHostAddress remoteAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 remotePort = kRemoteDefaultPort;
};

struct ToolParse {
    ToolRequest request;
    QString error; // empty when the command line is sound

    bool ok() const { return error.isEmpty(); }
};

// One sub-command of hxt2416: everything the command line, the help text and the run need of
// it. A new sub-command is one row of ToolSubCommands() and its paragraph in the manual page.
struct ToolSubCommand {
    QString name;    // as typed (lower case)
    QString usage;   // what follows the name, as the help text and usage errors show it
    QString summary; // the help text's description; "\n" starts another line
    int minArgs = 0;
    int maxArgs = 0; // -1: no limit
    // Options that only this sub-command takes; another sub-command given them is refused.
    QList<QCommandLineOption> options;
    // Reads the arguments (and this sub-command's options) into the request: an error text, or
    // empty when they are sound. Nothing may be sent from here.
    std::function<QString(const QStringList &args, const QCommandLineParser &parser,
                          ToolRequest &request)>
        parse;
    ToolAction action = ToolAction::None;
    bool untilInterrupted = false; // runs until SIGINT or SIGTERM ends it
};

// Every sub-command, in the order the help text lists them.
const QList<ToolSubCommand> &ToolSubCommands();
// The sub-command of that name (ignoring case), or null.
const ToolSubCommand *FindToolSubCommand(const QString &name);

// Reads and checks the command line (without the program name): options, sub-command, names,
// levels and words. A word that cannot go on the wire as it stands is an error here, before
// any port is opened.
ToolParse ParseToolArguments(const QStringList &arguments);

// The calibration-link sub-commands "resolve" and "argyll" with their own options (`levelsText`
// `windowText` and `rangeText` are null when the option was not given). Fills in `request`; false,
// with `error` set, for a wrong command line.
bool ParseLinkCommand(const QString &sub, const QStringList &args, const QString &levelsText,
                      const QString &windowText, const QString &rangeText, ToolRequest &request,
                      QString &error);

// Reads the history file of a replay whole and plans every row. Returns one message per bad row
// ("FILE:LINE: why") and, for a file that cannot be read, one message naming the file.
QStringList LoadReplay(ToolRequest &request);

// The --help text.
QString ToolHelpText();

// One exit status of hxt2416. `meaning` opens its every description (--help, the README, the
// manual page), so a script's author reads the same words everywhere; `detail` follows it in
// --help only.
struct ExitCodeInfo {
    int code;
    const char *meaning;
    const char *detail;
};
// Every exit status, in order of code.
const QList<ExitCodeInfo> &ExitCodes();
