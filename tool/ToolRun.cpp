/*
 * Carries out a checked command-line request against an HXT-2416 generator and returns a ToolExit
 * code. run() opens the optional JSON-lines log, then dispatches on the sub-command's action to
 * one run method. Each run that talks to the generator first calls connect(), which builds a
 * GeneratorSession over a serial or virtual port with a ScaledClock and finds or opens the port;
 * only on ExitOk does it go on to send words, replay history rows or serve a calibration link.
 * Replays wait for an unplugged adapter in a local event loop, while links follow the session's
 * lost and reconnected signals. interrupt() sets a flag and calls whatever onInterrupt_ the
 * current wait has installed, so a signal ends that wait at once.
 */
#include "tool/ToolRun.h"

#include "calibration/ArgyllClient.h"
#include "calibration/ResolveClient.h"
#include "platform/SerialPort.h"
#include "protocol/WordCheck.h"
#include "session/CommandChannel.h"
#include "session/Discovery.h"
#include "session/GeneratorSession.h"
#include "session/TrafficLog.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

// timeoutMs_ is clamped to at least 1, so ticks() never divides by zero; elapsed_ starts here, so
// ticks count from construction.
ScaledClock::ScaledClock(int timeoutMs, QObject *parent)
    : ChannelClock(parent), timeoutMs_(qMax(1, timeoutMs)) {
    elapsed_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, &ChannelClock::expired);
}

// Converts real elapsed time into ticks of a one-second limit: kReplyTimeoutTicks ticks pass per
// timeoutMs_. With timeoutMs 2000 and 1000 ms elapsed, this gives kReplyTimeoutTicks/2, so the
// channel's fixed tick limit stretches with --timeout.
qint64 ScaledClock::ticks() const {
    return elapsed_.elapsed() * kReplyTimeoutTicks / timeoutMs_;
}

// Example: ms 250 with timeoutMs 3000 gives (750000+999)/1000 = 750 ms; with timeoutMs 1 it gives
// (250+999)/1000 = 1 ms, so a short limit still arms a non-zero timer.
void ScaledClock::arm(int ms) {
    // `ms` is meant in one-second-limit time; scale it, rounding up so the wake is never early.
    timer_.start(int((qint64(ms) * timeoutMs_ + 999) / 1000));
}

void ScaledClock::disarm() {
    timer_.stop();
}

// Succeeds only on exactly one match, and ports with an empty serial number never match. With no
// match or several matches it returns an empty name; if `why` is given, it is set to the reason,
// and for duplicates that reason lists every matching name.
QString PortWithSerialNumber(const QList<PortIdentity> &ports, const QString &serialNumber,
                             QString *why) {
    QStringList matches;
    for (const PortIdentity &id : ports)
        if (!id.serialNumber.isEmpty() && id.serialNumber == serialNumber)
            matches << id.name;
    if (matches.size() == 1)
        return matches.constFirst();
    if (why)
        *why = matches.isEmpty()
                   ? QStringLiteral("no port has the serial number \"%1\"").arg(serialNumber)
                   : QStringLiteral("%1 ports have the serial number \"%2\": %3; use --port "
                                    "with one of their names")
                         .arg(matches.size())
                         .arg(serialNumber, matches.join(QStringLiteral(", ")));
    return {};
}

namespace {

// Formats the ids as four lowercase hex digits each, zero-padded: vendor 0x403 and product 0x6001
// give "0403:6001". The result is empty when the port has no USB ids.
QString usbIds(const PortIdentity &id) {
    return id.hasUsbIds() ? QStringLiteral("%1:%2")
                                .arg(id.vendorId, 4, 16, QLatin1Char('0'))
                                .arg(id.productId, 4, 16, QLatin1Char('0'))
                          : QString();
}

} // namespace

// Builds one tab-separated line per port: "* " marks the found generator, two spaces mark the
// rest, then name, description, USB ids and serial number follow. Any empty field shows as "-", so
// the column count stays fixed; only the generator's line gets a fifth field, its version text.
QString PortLine(const PortIdentity &id, bool generator, const QString &version) {
    const auto orDash = [](const QString &s) {
        return s.isEmpty() ? QStringLiteral("-") : ShownText(s);
    };
    QString line = (generator ? QStringLiteral("* ") : QStringLiteral("  ")) + ShownText(id.name) +
                   QLatin1Char('\t') + orDash(id.description) + QLatin1Char('\t') +
                   orDash(usbIds(id)) + QLatin1Char('\t') + orDash(id.serialNumber);
    if (generator)
        line += QLatin1Char('\t') + ShownText(version);
    return line;
}

// Gives the same facts as one compact JSON object per line. Unlike PortLine, it also carries the
// location, keeps empty fields as empty strings, and has "version" only for the generator.
QString PortJson(const PortIdentity &id, bool generator, const QString &version) {
    QJsonObject o{{QStringLiteral("name"), id.name},
                  {QStringLiteral("location"), id.location},
                  {QStringLiteral("description"), id.description},
                  {QStringLiteral("usb"), usbIds(id)},
                  {QStringLiteral("serial"), id.serialNumber},
                  {QStringLiteral("generator"), generator}};
    if (generator)
        o.insert(QStringLiteral("version"), version);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// NotSentPortLost breaks out of the switch and ends as ExitNoGenerator, and so would any outcome
// the switch does not list.
ToolExit ExitFor(ExchangeOutcome outcome) {
    switch (outcome) {
    case ExchangeOutcome::Ok:
        return ExitOk;
    case ExchangeOutcome::Error:
        return ExitError;
    case ExchangeOutcome::TimedOut:
        return ExitTimedOut;
    case ExchangeOutcome::NotSentDemo:
        return ExitFirmware;
    case ExchangeOutcome::NotSentPortLost:
        break;
    }
    return ExitNoGenerator;
}

namespace {

// Splits on any run of CR and LF and skips empty parts, so "\r\nA\r\nB" gives "A"; an empty reply
// gives an empty string through value(0).
QString firstLine(const QString &reply) {
    const QString line =
        reply.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts).value(0);
    // The device chooses these bytes: escape whatever would disturb a terminal.
    return EscapeBytes(line.toLatin1());
}

QString jsonLine(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A failed exchange on a lost port is named "port lost" instead of its outcome; an Ok exchange
// keeps its own name even if the port went afterwards.
QString resultName(const ExchangeRecord &record, bool portLost) {
    if (record.outcome != ExchangeOutcome::Ok && portLost)
        return QStringLiteral("port lost");
    return OutcomeName(record.outcome);
}

} // namespace

ToolRun::ToolRun(const ToolRequest &request, QTextStream &out, QTextStream &err,
                 std::function<std::unique_ptr<SerialPort>()> makeVirtualPort)
    : request_(request), out_(out), err_(err), makeVirtualPort_(std::move(makeVirtualPort)) {}

ToolRun::~ToolRun() = default;

// Status lines are muted by --quiet. Errors that explain the exit code are written to err_
// directly instead, so they show even when quiet.
void ToolRun::message(const QString &text) {
    if (!request_.quiet)
        err_ << "hxt2416: " << ShownText(text) << Qt::endl;
}

// The flag is set first, so a wait that has not begun yet sees it (waitForReplug and runLink check
// interrupted_). Then the handler of the wait in progress, if any, ends that wait.
void ToolRun::interrupt() {
    interrupted_ = true;
    if (onInterrupt_)
        onInterrupt_();
}

// Waits in a nested event loop rather than sleeping, so port events and timers are still served
// between replay rows; zero or less returns at once.
void ToolRun::pause(int ms) {
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The log opens before dispatch, so a log path that cannot be opened ends the run with ExitUsage
// before any port is touched.
int ToolRun::run() {
    if (!request_.logPath.isEmpty()) {
        log_ = std::make_unique<JsonLinesWriter>();
        QString why;
        if (!log_->open(request_.logPath, &why)) {
            err_ << "hxt2416: cannot open the log " << ShownText(request_.logPath) << ": "
                 << ShownText(why) << Qt::endl;
            return ExitUsage;
        }
        // A later write failure only prints a warning; the run goes on without its log.
        QObject::connect(log_.get(), &JsonLinesWriter::failed, log_.get(),
                         [this](const QString &r) {
                             err_ << "hxt2416: logging stopped: " << ShownText(r) << Qt::endl;
                         });
    }
    // A request with no sub-command, or with action None, ends as ExitUsage.
    switch (request_.subCommand ? request_.subCommand->action : ToolAction::None) {
    case ToolAction::Ports:
        return runPorts();
    case ToolAction::List:
        return runList();
    case ToolAction::Words:
        return runWords();
    case ToolAction::Replay:
        return runReplay();
    case ToolAction::Resolve:
        return runResolve();
    case ToolAction::Argyll:
        return runArgyll();
    case ToolAction::Measure:
        return runMeasure();
    case ToolAction::Serve:
        return runServe();
    case ToolAction::None:
        break;
    }
    return ExitUsage;
}

// A failed connect returns its own code unchanged, so words go out only to a found generator whose
// firmware was accepted.
int ToolRun::runWords() {
    const int connected = connect();
    return connected != ExitOk ? connected : sendWords(request_.words);
}

int ToolRun::runReplay() {
    // Read whole and planned before the port opens: a bad row stops the run before any
    // byte goes out, unless the user asked to skip such rows.
    const QStringList problems = LoadReplay(request_);
    for (const QString &p : problems)
        err_ << "hxt2416: " << ShownText(p) << Qt::endl;
    // nothingToSend covers two cases: every row equals an empty HistoryRow, or --from lies past
    // the last row (10 rows with --from 11).
    const bool nothingToSend =
        std::all_of(request_.steps.cbegin(), request_.steps.cend(),
                    [](const ReplayStep &step) { return step.row == HistoryRow(); }) ||
        request_.from > request_.steps.size();
    // With --keep-going, the problems are printed but the run still connects and sends; sendReplay
    // then skips refused rows and counts them.
    if (nothingToSend || (!problems.isEmpty() && !request_.keepGoing)) {
        err_ << "hxt2416: nothing was sent" << Qt::endl;
        return ExitUsage;
    }
    const int connected = connect();
    return connected != ExitOk ? connected : sendReplay();
}

int ToolRun::runResolve() {
    const int connected = connect();
    if (connected != ExitOk)
        return connected;
    // The client lives in this frame for the whole of runLink, which returns only when the link
    // has ended.
    ResolveClient client(session_.get());
    return runLink(client, QStringLiteral("frame refused: "));
}

int ToolRun::runArgyll() {
    const int connected = connect();
    if (connected != ExitOk)
        return connected;
    ArgyllClient client(session_.get());
    client.setWindowPercent(request_.windowPercent);
    return runLink(client, QStringLiteral("reply refused: "));
}

// Every session gets a fresh ScaledClock built from --timeout and tags its exchanges as coming
// from the command line. It is attached to the log if there is one, and each exchanged signal is
// counted in exchanges_, which is reset to zero here.
void ToolRun::makeSession(std::unique_ptr<SerialPort> port) {
    session_ = std::make_unique<GeneratorSession>(
        std::move(port), std::make_unique<ScaledClock>(request_.timeoutMs));
    session_->channel()->setOrigin(ExchangeOrigin::CommandLine);
    // Nobody is there to press a button: an adapter that is back but still starting up is
    // tried again, a quarter of a second apart.
    session_->setKeepLookingAfterSilence(true);
    session_->setWatchInterval(250);
    if (log_)
        log_->attach(session_->channel());
    exchanges_ = 0;
    QObject::connect(session_->channel(), &WordLink::exchanged, session_->channel(),
                     [this] { ++exchanges_; });
}

int ToolRun::runList() {
    // Names only: no port is opened, so it works with no generator attached.
    for (const QString &line : request_.listing)
        out_ << line << '\n';
    out_.flush();
    return ExitOk;
}

// Lists every port and marks at most one as the generator, from a single search; the port is
// closed before anything is printed. A firmware other than 4.7 only gets a message here, and the
// exit code stays ExitOk.
int ToolRun::runPorts() {
    std::unique_ptr<SerialPort> port =
        request_.virtualGenerator ? makeVirtualPort_() : MakeSerialPortFor();
    port->setBaudRate(request_.baud);
    const QList<PortIdentity> ids = port->portIdentities();
    makeSession(std::move(port));
    // With no ports at all, the search is skipped and the default DiscoveryResult is used.
    const DiscoveryResult found = ids.isEmpty() ? DiscoveryResult{} : session_->search();
    session_->closePort();

    // The loop condition means --quiet prints no port lines, yet the exit code still tells whether
    // a generator was found.
    for (int i = 0; i < ids.size() && !request_.quiet; ++i) {
        const QString version = found.index == i ? firstLine(found.reply) : QString();
        out_ << (request_.json ? PortJson(ids.at(i), found.index == i, version)
                               : PortLine(ids.at(i), found.index == i, version))
             << '\n';
    }
    out_.flush();
    if (ids.isEmpty())
        message(QStringLiteral("no serial ports"));
    if (!found.found())
        return ExitNoGenerator;
    if (!found.firmwareOk)
        message(QStringLiteral("the generator's firmware is not 4.7: it would run in demo mode"));
    return ExitOk;
}

// --port reaches MakeSerialPortFor only when it is a device path; plain names and the "serial:"
// form are resolved after the port list is known.
int ToolRun::connect() {
    QString name = request_.port;
    std::unique_ptr<SerialPort> port;
    if (request_.virtualGenerator)
        port = makeVirtualPort_();
    else
        port = MakeSerialPortFor(IsDevicePath(name) ? name : QString());
    port->setBaudRate(request_.baud);

    // The prefix matches in any case, and mid(7) drops its seven characters, so "SERIAL:123" looks
    // for the serial number "123".
    if (name.startsWith(QLatin1String("serial:"), Qt::CaseInsensitive)) {
        QString why;
        name = PortWithSerialNumber(port->portIdentities(), name.mid(7), &why);
        if (name.isEmpty()) {
            err_ << "hxt2416: " << ShownText(why) << Qt::endl;
            return ExitNoGenerator;
        }
    }

    makeSession(std::move(port));
    CommandChannel *channel = session_->channel();
    QObject::connect(channel, &CommandChannel::portFault, channel,
                     [this](SerialFault, const QString &detail, bool showText) {
                         if (showText)
                             message(QStringLiteral("port fault: %1").arg(detail));
                     });

    // An empty name searches every port; a given name tries only that port.
    const DiscoveryResult found = name.isEmpty() ? session_->search() : session_->connectTo(name);
    // Demo mode and the adapter to come back to after a replug, from the search's own "ver?".
    session_->settleVersion();
    // The reason is chosen in order: the search found nothing on any port, the name is not in the
    // port list, the port would not open (permission advice, the system's reason, or a fallback),
    // or it opened but did not answer.
    if (!found.found()) {
        QString why;
        if (name.isEmpty())
            why = QStringLiteral("no HXT-2416 answered on any of the %1 serial port(s)")
                      .arg(session_->portNames().size());
        else if (FindPortIndex(session_->portNames(), name) < 0)
            why = QStringLiteral("no port named \"%1\" (see hxt2416 ports)").arg(name);
        else if (!session_->isOpen()) {
            const OpenFailure failure = session_->lastOpenFailure();
            QString advice = failure.kind == OpenFailure::Kind::Permission
                                 ? openFailureText(failure)
                                 : openFailureReason(failure);
            if (advice.isEmpty()) {
                advice = failure.kind == OpenFailure::Kind::NotFound
                             ? QStringLiteral("no such device")
                             : QStringLiteral("the system refused it");
            }
            why = QStringLiteral("the port %1 could not be opened: %2").arg(name, advice);
        } else
            why = QStringLiteral("no HXT-2416 answered \"ver?\" on %1").arg(name);
        err_ << "hxt2416: " << ShownText(why) << Qt::endl;
        return ExitNoGenerator;
    }
    // A wrong firmware ends the run with ExitFirmware before a single word has gone out.
    if (!found.firmwareOk) {
        err_ << "hxt2416: the generator on " << ShownText(found.portName) << " reports \""
             << firstLine(found.reply)
             << "\"; this program works only with firmware 4.7, so it sends nothing (the "
                "window would run in demo mode)"
             << Qt::endl;
        return ExitFirmware;
    }
    // The reply names the generator; the port's name may do so too (the virtual one does).
    message(QStringLiteral("%1 on port %2").arg(firstLine(found.reply), found.portName));
    return ExitOk;
}

// Sends words one at a time, in order, and prints each result before the next word goes, so a
// script sees progress as it happens. The first word not answered Ok stops the rest: a lost port
// gives ExitNoGenerator, anything else the outcome's code through ExitFor.
int ToolRun::sendWords(const QStringList &words) {
    for (const QString &word : words) {
        const ExchangeRecord record = session_->send(word);
        const bool lost = session_->portLost();
        if (!request_.quiet) {
            if (request_.json)
                out_ << QString::fromUtf8(ExchangeJson(record)) << '\n';
            else
                out_ << EscapeBytes(WireBytes(word)) << '\t' << resultName(record, lost) << '\t'
                     << EscapeBytes(record.reply) << '\n';
            out_.flush();
        }
        if (record.outcome == ExchangeOutcome::Ok)
            continue;
        if (lost) {
            err_ << "hxt2416: the port vanished" << Qt::endl;
            return ExitNoGenerator;
        }
        err_ << "hxt2416: \"" << EscapeBytes(WireBytes(word))
             << "\": " << OutcomeName(record.outcome) << "; the words after it were not sent"
             << Qt::endl;
        return ExitFor(record.outcome);
    }
    return ExitOk;
}

// Sends the rows from index from-1 up to end. Example: 10 rows with --from 3 --count 5 send rows 3
// to 7; --count -1 runs to row 10; --count 20 is clamped to 10. The qint64 sum keeps a huge
// --count from overflowing.
int ToolRun::sendReplay() {
    const int first = request_.from - 1;
    const int end = request_.count < 0
                        ? int(request_.steps.size())
                        : int(qMin<qint64>(request_.steps.size(), qint64(first) + request_.count));
    // The row after which a run can resume: every word of it (and of the rows before it that
    // this run sent) was answered "OK". Rows before --from count as done.
    int lastAnswered = first;
    int refusedRows = 0;
    for (int i = first; i < end; ++i) {
        const ReplayStep &step = request_.steps.at(i);
        QString result;
        QStringList sent;
        int exit = ExitOk;
        // A refused row is printed and counted but not sent, and it does not stop the run.
        if (step.plan.refused) {
            result = QStringLiteral("refused: ") + step.plan.reason;
            ++refusedRows;
        } else if (step.plan.words.isEmpty()) {
            result = QStringLiteral("empty row: nothing to send");
        } else {
            result = OutcomeName(ExchangeOutcome::Ok);
            // A row stops at its first word that is not answered Ok. `sent` already holds that
            // word, so the printed words show how far the row got.
            for (const QString &word : step.plan.words) {
                const ExchangeRecord record = session_->send(word);
                sent << word;
                if (record.outcome != ExchangeOutcome::Ok) {
                    const bool lost = session_->portLost();
                    result = resultName(record, lost);
                    exit = lost ? ExitNoGenerator : ExitFor(record.outcome);
                    break;
                }
            }
        }
        if (!request_.quiet) {
            if (request_.json) {
                out_ << jsonLine(
                            QJsonObject{{QStringLiteral("index"), step.line},
                                        {QStringLiteral("key"), step.row.key()},
                                        {QStringLiteral("words"), QJsonArray::fromStringList(sent)},
                                        {QStringLiteral("result"), result}})
                     << '\n';
            } else {
                out_ << step.line << '\t' << EscapeBytes(step.row.key().toLatin1()) << '\t'
                     << sent.join(QLatin1Char(' ')) << '\t' << result << '\n';
            }
            out_.flush();
        }
        // A replugged adapter of the same generator: the row that was not answered goes again.
        if (exit == ExitNoGenerator && waitForReplug(step.line)) {
            --i;
            continue;
        }
        // The resume hints differ by case. A lost port suggests the row after lastAnswered, while
        // ER or a timeout suggests the failing row itself. If row 5 was refused and row 6 times
        // out, the hint is --from 6; if the port is lost during row 6, it is --from 5.
        if (exit != ExitOk) {
            if (exit == ExitNoGenerator)
                err_ << "hxt2416: the port vanished during row " << step.line
                     << "; last answered row: " << lastAnswered << "; resume with --from "
                     << lastAnswered + 1 << Qt::endl;
            else
                err_ << "hxt2416: row " << step.line << ": " << ShownText(result)
                     << "; last answered row: " << lastAnswered << "; resume with --from "
                     << step.line << Qt::endl;
            return exit;
        }
        // A refused row does not advance lastAnswered, so a later lost port suggests resuming at
        // the skipped row.
        if (!step.plan.refused)
            lastAnswered = step.line;
        // There is no pause after the last row of the range.
        if (i + 1 < end)
            pause(request_.pauseMs);
    }
    // --keep-going sends the sound rows, but a run that skipped rows is not a success.
    if (refusedRows > 0) {
        err_ << "hxt2416: " << refusedRows << " row(s) refused and skipped" << Qt::endl;
        return ExitUsage;
    }
    return ExitOk;
}

// Returns true only when the adapter came back, answered "ver?" and is authorized. It returns
// false at once when the wait is 0, the run was interrupted, or the session expects no reconnect.
bool ToolRun::waitForReplug(int row) {
    if (request_.replugWaitS <= 0 || interrupted_)
        return false;
    // The loss may not have been noticed yet (the adapter left the list without a fault).
    session_->checkPorts();
    if (!session_->reconnectPending())
        return false;
    message(QStringLiteral("the port vanished during row %1; waiting up to %2 s for %3 to be "
                           "plugged in again")
                .arg(row)
                .arg(request_.replugWaitS)
                .arg(session_->connectedLabel()));
    QEventLoop loop;
    bool back = false;
    // A reconnect that did not answer keeps the loop waiting; only an answered one ends it early.
    // The single-shot timer caps the whole wait at replugWaitS seconds, and onInterrupt_ lets a
    // signal end it sooner.
    const QMetaObject::Connection done = QObject::connect(
        session_.get(), &GeneratorSession::reconnected, &loop,
        [&](const QString &label, const QString &where, bool answered) {
            if (!answered) {
                message(QStringLiteral("found %1 again on %2, but it did not answer \"ver?\"; "
                                       "trying again")
                            .arg(label, where));
                return;
            }
            back = true;
            loop.quit();
        });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(request_.replugWaitS * 1000);
    onInterrupt_ = [&loop] { loop.quit(); };
    session_->setWatching(true);
    loop.exec();
    // Watching, the interrupt handler and the connection are all undone before returning, because
    // the lambdas refer to the loop and to `back`, which die with this frame.
    session_->setWatching(false);
    onInterrupt_ = nullptr;
    QObject::disconnect(done);
    if (!back)
        return false;
    if (!session_->authorized()) {
        message(QStringLiteral("%1 came back with other firmware: nothing more is sent")
                    .arg(session_->connectedLabel()));
        return false;
    }
    message(QStringLiteral("reconnected to %1 on %2; resuming at row %3")
                .arg(session_->connectedLabel(), session_->portName())
                .arg(row));
    return true;
}

// Disconnected and Connecting give an empty line, which runLink does not print.
QString LinkStateLine(CalibrationClient::State state, const QString &where, const QString &detail) {
    switch (state) {
    case CalibrationClient::State::Connected:
        return QStringLiteral("connected to %1").arg(where);
    case CalibrationClient::State::Retrying:
        return QStringLiteral("waiting for the calibration program at %1 (%2); trying again every "
                              "%3 s")
            .arg(where, detail)
            .arg(CalibrationClient::kRetrySeconds);
    case CalibrationClient::State::Failed:
        return QStringLiteral("error: %1").arg(detail);
    case CalibrationClient::State::Disconnected:
    case CalibrationClient::State::Connecting:
        break;
    }
    return {};
}

// The connections use `context`, so they last only as long as that object. Watching starts when
// the generator is lost and stops only at a reconnect that answered "ver?"; an unanswered find
// keeps watching.
void ToolRun::followReplugs(QObject *context, const QString &meanwhile) {
    // A lost generator is looked for until it is back, for as long as the run lasts.
    QObject::connect(session_.get(), &GeneratorSession::generatorLost, context, [this, meanwhile] {
        message(QStringLiteral("the generator's port is gone; waiting for %1 to "
                               "be plugged in again%2")
                    .arg(session_->connectedLabel(), meanwhile));
        session_->setWatching(true);
    });
    QObject::connect(session_.get(), &GeneratorSession::reconnected, context,
                     [this](const QString &label, const QString &where, bool answered) {
                         if (!answered) {
                             message(QStringLiteral("found %1 again on %2, but it did not "
                                                    "answer \"ver?\"; trying again")
                                         .arg(label, where));
                             return;
                         }
                         session_->setWatching(false);
                         message(QStringLiteral("reconnected to %1 on %2").arg(label, where));
                     });
}

// An explicit --range sets the client's HDMI range. --levels, if given, overrides the levels, and
// without it the client follows its range rule. The run ends only by interrupt or, with
// --until-closed, when the program closes its session, and always returns ExitOk.
int ToolRun::runLink(CalibrationClient &client, const QString &refused) {
    if (request_.rangeKnown)
        client.setHdmiRange(request_.range);
    if (request_.levelsChosen)
        client.setLevels(request_.levels);
    else
        client.followRangeLevels();
    followReplugs(&client, QStringLiteral(" (patches are held until then)"));
    // A stream that broke its rules cannot be read on; a fresh connection starts clean, and
    // there is nobody here to press "Connect" again.
    QTimer again;
    // The timer is single-shot and started only from the Failed state, so each failure schedules
    // exactly one new connection attempt.
    again.setSingleShot(true);
    again.setInterval(CalibrationClient::kRetrySeconds * 1000);
    QObject::connect(&again, &QTimer::timeout, &client, [this, &client] {
        client.connectTo(request_.address.host, request_.address.port);
    });
    QEventLoop loop;
    QString lastLine;
    bool wasThere = false; // the link reached the calibration program at least once
    bool closed = false;   // --until-closed: it ended its session
    QObject::connect(
        &client, &CalibrationClient::stateChanged, &client,
        [this, &again, &client, &lastLine, &wasThere, &closed,
         &loop](CalibrationClient::State state, const QString &) {
            if (state == CalibrationClient::State::Connected)
                wasThere = true;
            // Only a Retrying that comes after a Connected counts as the program closing its
            // session. Before the first Connected, Retrying just means the program is not there
            // yet.
            if (state == CalibrationClient::State::Retrying && wasThere && request_.untilClosed) {
                closed = true;
                message(QStringLiteral("the calibration program ended its session (%1)")
                            .arg(client.stateDetail()));
                loop.quit();
                return;
            }
            const QString line = LinkStateLine(
                state,
                QStringLiteral("%1:%2").arg(request_.address.host).arg(request_.address.port),
                client.stateDetail());
            // lastLine keeps a repeated state line from printing on every retry. It is cleared
            // after a failure, so the next state prints even if it repeats.
            if (!line.isEmpty() && line != lastLine) {
                lastLine = line;
                message(line);
            }
            if (state != CalibrationClient::State::Failed)
                return;
            message(
                QStringLiteral("connecting again in %1 s").arg(CalibrationClient::kRetrySeconds));
            lastLine.clear();
            again.start();
        });
    QObject::connect(&client, &CalibrationClient::frameRefused, &client,
                     [this, refused](const QString &why) { message(refused + why); });
    QObject::connect(&client, &CalibrationClient::message, &client,
                     [this](const QString &text) { message(text); });
    QObject::connect(
        &client, &CalibrationClient::patchSent, &client, [this](const ResolvePatchReport &report) {
            if (request_.quiet)
                return;
            if (request_.json)
                out_ << jsonLine(QJsonObject{
                            {QStringLiteral("time"), LogTimeText(report.time)},
                            {QStringLiteral("levels"), LevelsText(report.patch.color)},
                            {QStringLiteral("words"), QJsonArray::fromStringList(report.words)},
                            {QStringLiteral("complete"), report.complete},
                            {QStringLiteral("ms"), report.elapsedMs}})
                     << '\n';
            else
                out_ << PatchLine(report) << '\n';
            out_.flush();
        });

    // Ends a wait in progress at once instead of letting it run to its time limit.
    onInterrupt_ = [this, &loop] {
        session_->shutDown();
        loop.quit();
    };
    // An interrupt or close during connectTo skips exec altogether, since a quit() before exec()
    // would not end the loop.
    client.connectTo(request_.address.host, request_.address.port);
    if (!interrupted_ && !closed)
        loop.exec();
    onInterrupt_ = nullptr;
    // Ended by the user, or by the program with --until-closed: the socket closes, the port is
    // released, and that is success.
    again.stop();
    client.disconnectFrom();
    session_->shutDown();
    session_->closePort();
    message(QStringLiteral("calibration link ended"));
    return ExitOk;
}
