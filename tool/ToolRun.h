#pragma once

#include "calibration/CalibrationClient.h"
#include "platform/SerialPort.h"
#include "session/ChannelClock.h"
#include "session/Exchange.h"
#include "tool/ToolRequest.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

class GeneratorSession;
struct Reading;
struct ResultSummary;
struct Target;
class JsonLinesWriter;

// The channel waits 60 ticks for a reply; these ticks run so that 60 of them last `timeoutMs`,
// which turns the window's one-second limit into the tool's --timeout.
class ScaledClock : public ChannelClock {
    Q_OBJECT
public:
    explicit ScaledClock(int timeoutMs, QObject *parent = nullptr);

    qint64 ticks() const override;
    void arm(int ms) override;
    void disarm() override;

private:
    int timeoutMs_;
    QElapsedTimer elapsed_;
    QTimer timer_;
};

ToolExit ExitFor(ExchangeOutcome outcome);

// One line of `ports`: a "*" for the generator, the name, description, USB vendor:product and
// serial number (a dash for what the system does not know), then the generator's version.
QString PortLine(const PortIdentity &id, bool generator, const QString &version);
// The same as one compact JSON object.
QString PortJson(const PortIdentity &id, bool generator, const QString &version);

// The port whose USB serial number is exactly `serialNumber`; empty, with the reason, when no
// port or more than one has it (two adapters of one batch may share a number).
QString PortWithSerialNumber(const QList<PortIdentity> &ports, const QString &serialNumber,
                             QString *why);

// What `resolve` and `argyll` say of the link's state on standard error: a line when something
// changes that the user would want to know, not one per second of a retry. Empty: nothing to say
// (an attempt is under way). `where` is HOST:PORT, `detail` the state's reason.
QString LinkStateLine(CalibrationClient::State state, const QString &where, const QString &detail);

// Carries out a checked request. Results go to `out`, messages to `err`. `makeVirtualPort`
// gives the port list of --virtual (the in-process generator).
class ToolRun {
public:
    ToolRun(const ToolRequest &request, QTextStream &out, QTextStream &err,
            std::function<std::unique_ptr<SerialPort>()> makeVirtualPort);
    ~ToolRun();

    // Opens the log and carries out the request's sub-command.
    int run();

    // The sub-commands' runs (see ToolSubCommands): each connects as it needs.
    int runPorts();
    int runList();
    int runWords();
    int runReplay();
    int runResolve();
    int runArgyll();
    int runMeasure(); // ToolRunMeasure.cpp
    // The web remote without a window, until interrupted (tool/ToolServe.cpp).
    int runServe();

    // Ends a running `resolve`, `argyll` or `serve` cleanly (from a signal handler's relay, never
    // from the handler).
    void interrupt();

private:
    int connect();
    // One measured patch on standard output (`patch`: from 0 in the series).
    void printReading(int patch, const Reading &reading);
    // The run's summary on standard output.
    void printSummary(const ResultSummary &summary, const Target &target);
    int sendWords(const QStringList &words);
    int sendReplay();
    // resolve and argyll: shows the calibration program's patches until interrupted.
    // `refused` begins the line of a message the link refused.
    int runLink(CalibrationClient &client, const QString &refused);
    void makeSession(std::unique_ptr<SerialPort> port);
    // For as long as `context` lives: a lost generator is looked for until it is back, and the
    // user is told (`meanwhile` ends the line of the loss).
    void followReplugs(QObject *context, const QString &meanwhile);
    // After the port vanished during a row: waits for the same adapter to be back and answer.
    bool waitForReplug(int row);
    void message(const QString &text);
    void pause(int ms);

    ToolRequest request_;
    QTextStream &out_;
    QTextStream &err_;
    std::function<std::unique_ptr<SerialPort>()> makeVirtualPort_;
    std::unique_ptr<JsonLinesWriter> log_; // outlives the channel it listens to
    std::unique_ptr<GeneratorSession> session_;
    bool interrupted_ = false;
    qint64 exchanges_ = 0; // since the session began: the log's sequence numbers
    std::function<void()> onInterrupt_;
};
