#include "meter/SpotreadMeter.h"

#include "measure/Plausible.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int TranscriptLines = 200;
constexpr int TranscriptLineChars = 400;
// An instruction is a few lines; a flood of short lines must not pile up as one.
constexpr int MessageLines = 50;
constexpr int CloseGraceMs = 3000;

QString sizeText(int bytes) {
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 KiB").arg(bytes / 1024);
}

// Runs in the child between fork and exec: a group of its own, so that ending it ends whatever
// it started too, and a terminal's Ctrl+C reaches only this program, which then ends it. A
// grandchild that calls setsid() has left the group and is out of reach; spotread starts none.
void ownProcessGroup() {
    ::setpgid(0, 0);
}

void endProcessGroup(QProcess *process) {
    if (!process || process->state() == QProcess::NotRunning)
        return;
    const qint64 pid = process->processId();
    if (pid > 0) {
        ::kill(-pid_t(pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
    }
}

// Before the process object goes with its owner: the child has just been killed, so this only
// reaps it (QProcess's own destructor would wait the same, after a warning on standard error).
void reapKilled(QProcess *process) {
    if (process && process->state() != QProcess::NotRunning)
        process->waitForFinished(1000);
}

QProcess *newArgyllProcess(QObject *parent) {
    auto *process = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keys come from our pipe, not from a console spotread would otherwise look for.
    env.insert(QStringLiteral("ARGYLL_NOT_INTERACTIVE"), QStringLiteral("1"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setChildProcessModifier(ownProcessGroup);
    return process;
}

bool isTakeReadingPrompt(const QString &text) {
    return text.contains(QLatin1String("key to take a reading:"));
}
bool isRetryPrompt(const QString &text) {
    return text.contains(QLatin1String("any other key to retry:"));
}
// The wait after a calibration instruction ("... or hit Esc or Q to abort: "), and the one
// after a failed calibration ("Hit any key to retry, or Esc or Q to abort:").
bool isCalibrationPrompt(const QString &text) {
    return text.contains(QLatin1String("or hit Esc or Q to abort")) ||
           text.contains(QLatin1String("Hit any key to retry, or Esc or Q to abort"));
}
// A number as C's printf writes it, "nan" and "inf" included; always with a decimal point,
// whatever the user's locale.
bool resultNumber(const QString &text, double *value) {
    QString t = text.toLower();
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    if (t == QLatin1String("nan")) {
        *value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t == QLatin1String("inf") || t == QLatin1String("infinity")) {
        *value = negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

bool isResultLine(const QString &line) {
    return line.contains(QLatin1String("Result is XYZ:"));
}
// Lines of an instruction that tell how to answer at a console: the user answers us instead.
bool isKeyAdvice(const QString &line) {
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1String("and then hit any key")) ||
           t.startsWith(QLatin1String("Hit any key to continue")) ||
           t.startsWith(QLatin1String("or hit Esc or Q")) ||
           t.startsWith(QLatin1String("Hit any key to retry"));
}
// spotread's own prompts and their lead-in say nothing about why it stopped.
bool isPromptText(const QString &line) {
    const QString t = line.trimmed();
    return isKeyAdvice(t) || isTakeReadingPrompt(t) || isRetryPrompt(t) || isCalibrationPrompt(t) ||
           t.startsWith(QLatin1String("Place instrument on spot"));
}

} // namespace

QStringList SpotreadArguments(const SpotreadSettings &s) {
    QStringList args{QStringLiteral("-e"), QStringLiteral("-x")};
    if (s.port > 0)
        args << QStringLiteral("-c") << QString::number(s.port);
    if (!s.displayType.isEmpty())
        args << QStringLiteral("-y") << s.displayType;
    if (!s.correction.isEmpty())
        args << QStringLiteral("-X") << s.correction;
    if (!s.observer.isEmpty())
        args << QStringLiteral("-Q") << s.observer;
    if (s.noCalibrate)
        args << QStringLiteral("-N");
    return args;
}

QString FindSpotread(const QString &given, QString *why) {
    if (!given.isEmpty()) {
        const QFileInfo info(given);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
        if (why)
            *why = QStringLiteral("%1 is not an executable program").arg(given);
        return {};
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("spotread"));
    if (found.isEmpty() && why)
        *why = QStringLiteral("spotread was not found on PATH: install ArgyllCMS (Debian: "
                              "apt install argyll) or give its path");
    return found;
}

bool ParseSpotreadResult(const QString &line, Xyz *xyz) {
    static const QRegularExpression re(
        QStringLiteral("Result is XYZ:\\s*([^\\s,]+)\\s+([^\\s,]+)\\s+([^\\s,]+)\\s*,"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return false;
    double v[3];
    for (int i = 0; i < 3; ++i)
        if (!resultNumber(m.captured(i + 1), &v[i]))
            return false;
    if (xyz)
        *xyz = {v[0], v[1], v[2]};
    return true;
}

SpotreadUsage ParseSpotreadUsage(const QString &text) {
    static const QRegularExpression option(QStringLiteral("^ -[A-Za-z]"));
    static const QRegularExpression port(QStringLiteral("^\\s+(\\d+) = '(.*)'(.*)$"));
    // The -y line carries the first type after the option; the next ones are indented alike.
    static const QRegularExpression type(QStringLiteral("^(?: -y)?\\s+(\\S+)\\s+(\\S.*)$"));
    SpotreadUsage usage;
    enum { None, Ports, Types } section = None;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (option.match(line).hasMatch()) {
            section = None;
            if (line.startsWith(QLatin1String(" -c ")) && line.contains(QLatin1String("list"))) {
                section = Ports;
                continue;
            }
            if (line.startsWith(QLatin1String(" -y ")) && !line.contains(QLatin1String("-Y"))) {
                section = Types;
                if (line.mid(3).trimmed().isEmpty())
                    continue;
            } else {
                continue;
            }
        }
        if (section == Ports) {
            const QRegularExpressionMatch m = port.match(line);
            if (m.hasMatch())
                usage.ports.append({m.captured(1).toInt(), m.captured(2),
                                    m.captured(3).contains(QLatin1String("Disabled"))});
        } else if (section == Types) {
            const QRegularExpressionMatch m = type.match(line);
            if (m.hasMatch())
                usage.displayTypes.append(
                    {m.captured(1).split(QLatin1Char('|'), Qt::SkipEmptyParts),
                     m.captured(2).trimmed()});
        }
    }
    return usage;
}

// ---- SpotreadMeter ------------------------------------------------------------------------

SpotreadMeter::SpotreadMeter(const SpotreadSettings &settings, QObject *parent)
    : Meter(parent), settings_(settings) {
    startupTimer_.setSingleShot(true);
    readTimer_.setSingleShot(true);
    closeTimer_.setSingleShot(true);
    connect(&startupTimer_, &QTimer::timeout, this, &SpotreadMeter::onStartupTimeout);
    connect(&readTimer_, &QTimer::timeout, this, &SpotreadMeter::onReadTimeout);
    connect(&closeTimer_, &QTimer::timeout, this, [this] { endGroup(); });
}

SpotreadMeter::~SpotreadMeter() {
    if (process_)
        process_->disconnect(this);
    endGroup();
    reapKilled(process_);
}

qint64 SpotreadMeter::processId() const {
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

void SpotreadMeter::open() {
    if (state_ != State::Closed) {
        emit failed(QStringLiteral("spotread is already running"));
        return;
    }
    QString why;
    const QString program = FindSpotread(settings_.program, &why);
    if (program.isEmpty()) {
        emit failed(why);
        return;
    }
    if (process_) {
        process_->disconnect(this);
        process_->deleteLater();
    }
    process_ = newArgyllProcess(this);
    connect(process_, &QProcess::readyRead, this, &SpotreadMeter::onOutput);
    connect(process_, &QProcess::finished, this, &SpotreadMeter::onFinished);
    // Without an instrument spotread prints nothing until the deadline ends it.
    connect(process_, &QProcess::started, this, [this] {
        if (state_ == State::Starting)
            emit waiting(QStringLiteral("waiting for spotread to find the meter (up to %1 s)…")
                             .arg(settings_.startupTimeoutMs / 1000.0));
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("spotread could not be started: %1").arg(process_->errorString()));
    });
    pending_.clear();
    sincePrompt_ = 0;
    peakPending_ = 0;
    discarded_ = 0;
    message_.clear();
    transcript_.clear();
    atPrompt_ = false;
    keySent_ = false;
    gaveUp_ = false;
    state_ = State::Starting;
    startupTimer_.start(settings_.startupTimeoutMs);
    process_->start(program, SpotreadArguments(settings_));
}

void SpotreadMeter::read() {
    if (state_ == State::Idle) {
        attempts_ = 0;
        gaveUp_ = false;
        failReason_.clear();
        state_ = State::Reading;
        readTimer_.start(settings_.readTimeoutMs);
        keySent_ = false;
        if (atPrompt_)
            pressForReading();
        return;
    }
    emit failed(state_ == State::Closed || state_ == State::Closing
                    ? QStringLiteral("the meter is not open")
                    : QStringLiteral("the meter is busy with another reading"));
}

void SpotreadMeter::pressForReading() {
    atPrompt_ = false;
    keySent_ = true;
    sendKey(' ');
}

void SpotreadMeter::close() {
    if (state_ == State::Closed || state_ == State::Closing)
        return;
    const bool wasReading = state_ == State::Reading ||
                            (state_ == State::Instructing && resumeState_ == State::Reading);
    const bool wasStarting = state_ == State::Starting ||
                             (state_ == State::Instructing && resumeState_ == State::Starting);
    startupTimer_.stop();
    readTimer_.stop();
    state_ = State::Closing;
    if (process_ && process_->state() == QProcess::Running) {
        sendKey('q');
        process_->closeWriteChannel();
        closeTimer_.start(CloseGraceMs);
    } else {
        endGroup();
        state_ = State::Closed;
    }
    // Whoever waits for the reading or the start learns now that it will not come.
    if (wasReading)
        emit failed(QStringLiteral("the meter was closed while a reading was under way; the "
                                   "reading was dropped"));
    else if (wasStarting)
        emit failed(QStringLiteral("the meter was closed before it was ready"));
}

void SpotreadMeter::proceed() {
    if (state_ != State::Instructing)
        return;
    state_ = resumeState_;
    if (state_ == State::Reading)
        readTimer_.start(settings_.readTimeoutMs);
    sendKey(' ');
}

void SpotreadMeter::sendKey(char key) {
    if (process_ && process_->state() == QProcess::Running)
        process_->write(&key, 1);
}

void SpotreadMeter::onOutput() {
    // In pieces: what waits for a line's end never exceeds its bound by more than one piece.
    while (process_ && process_->bytesAvailable() > 0) {
        const QByteArray chunk = process_->read(SpotreadReadChunkBytes);
        // Ended or on its way out: what it still prints is read and let go.
        if (state_ == State::Closed || state_ == State::Closing)
            continue;
        if (!takeOutput(chunk))
            return;
    }
}

bool SpotreadMeter::takeOutput(const QByteArray &chunk) {
    pending_ += chunk;
    sincePrompt_ += chunk.size();
    peakPending_ = qMax(peakPending_, pending_.size());
    // Whole lines are taken from the front, and removed once: a flood of short lines costs no
    // more than one of long ones.
    qsizetype from = 0;
    qsizetype nl;
    while ((nl = pending_.indexOf('\n', from)) >= 0 && nl - from <= SpotreadMaxLineBytes) {
        QString line = QString::fromLocal8Bit(pending_.constData() + from, nl - from);
        from = nl + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        handleLine(line);
        if (state_ == State::Closed || state_ == State::Closing) {
            pending_.clear();
            return false;
        }
    }
    pending_.remove(0, from);
    if (pending_.size() > SpotreadMaxLineBytes) {
        fail(QStringLiteral("spotread printed a line longer than %1; it was ended")
                 .arg(sizeText(SpotreadMaxLineBytes)));
        return false;
    }
    // Prompts end without a line break: spotread waits for the key right after them.
    if (!pending_.isEmpty()) {
        const QString text = QString::fromLocal8Bit(pending_);
        if (handlePrompt(text)) {
            transcript_.append(text.left(TranscriptLineChars));
            pending_.clear();
        }
    }
    if (sincePrompt_ > SpotreadMaxTextBytes) {
        fail(QStringLiteral("spotread printed more than %1 without coming back to its prompt; it "
                            "was ended")
                 .arg(sizeText(SpotreadMaxTextBytes)));
        return false;
    }
    return state_ != State::Closed && state_ != State::Closing;
}

void SpotreadMeter::handleLine(const QString &line) {
    transcript_.append(line.left(TranscriptLineChars));
    if (transcript_.size() > TranscriptLines)
        transcript_.removeFirst();
    if (handlePrompt(line))
        return;
    if (isResultLine(line)) {
        handleResult(line.trimmed());
        return;
    }
    if (line.trimmed().startsWith(QLatin1String("Spot read failed")))
        failReason_ = line.trimmed();
    if (!isKeyAdvice(line)) {
        message_.append(line.trimmed());
        if (message_.size() > MessageLines)
            message_.removeFirst();
    }
}

void SpotreadMeter::handleResult(const QString &line) {
    message_.clear();
    // Only the answer to our own key is a reading: a late or repeated result would otherwise be
    // stored against the next patch, and every patch after it shifted by one.
    if (state_ != State::Reading || !keySent_) {
        ++discarded_;
        emit discarded(line);
        return;
    }
    keySent_ = false;
    Xyz xyz;
    const QString why = ParseSpotreadResult(line, &xyz)
                            ? ImplausibleReading(xyz)
                            : QStringLiteral("it does not give three numbers");
    if (why.isEmpty()) {
        readTimer_.stop();
        // The next key waits for the next prompt: one sent before it would be lost.
        state_ = State::Idle;
        emit reading({xyz, QDateTime::currentDateTime(), line});
        return;
    }
    // A misread by another name: the key goes again at the prompt that follows every result.
    failReason_ = QStringLiteral("spotread's result was refused (%1): \"%2\"").arg(why, line);
    if (++attempts_ > settings_.retries) {
        readTimer_.stop();
        state_ = State::Idle;
        emit failed(QStringLiteral("%1 (%2 tries)").arg(failReason_).arg(attempts_));
    }
}

void SpotreadMeter::atAnyPrompt() {
    sincePrompt_ = 0;
}

bool SpotreadMeter::handlePrompt(const QString &text) {
    if (isTakeReadingPrompt(text) || isRetryPrompt(text) || isCalibrationPrompt(text))
        atAnyPrompt();
    if (isTakeReadingPrompt(text))
        onPrompt();
    else if (isRetryPrompt(text))
        onRetryPrompt();
    else if (isCalibrationPrompt(text))
        onCalibrationPrompt();
    else
        return false;
    return true;
}

void SpotreadMeter::onPrompt() {
    message_.clear();
    atPrompt_ = true;
    if (state_ == State::Starting) {
        startupTimer_.stop();
        state_ = State::Idle;
        emit ready();
        return;
    }
    if (state_ != State::Reading)
        return;
    if (!keySent_) {
        pressForReading(); // read() came before the prompt
        return;
    }
    // Back at the prompt without a result: after a calibration the reading is still owed.
    if (++attempts_ > settings_.retries) {
        state_ = State::Idle;
        readTimer_.stop();
        const QString text = argyllText();
        emit failed(QStringLiteral("spotread took no reading after %1 tries").arg(attempts_) +
                    (text.isEmpty() ? QString() : QStringLiteral(": ") + text));
        return;
    }
    pressForReading();
}

void SpotreadMeter::onRetryPrompt() {
    if (state_ != State::Reading)
        return;
    if (++attempts_ <= settings_.retries) {
        sendKey(' ');
        return;
    }
    // Given up: spotread is told so and ends, with this as the reason.
    readTimer_.stop();
    failReason_ = QStringLiteral("%1 (%2 tries)")
                      .arg(failReason_.isEmpty() ? QStringLiteral("Spot read failed") : failReason_)
                      .arg(attempts_);
    gaveUp_ = true;
    sendKey('q');
}

void SpotreadMeter::onCalibrationPrompt() {
    if (state_ == State::Closing)
        return;
    // The user may take as long as they need to place the meter.
    readTimer_.stop();
    startupTimer_.stop();
    atPrompt_ = false;
    if (state_ != State::Instructing)
        resumeState_ = state_;
    state_ = State::Instructing;
    QStringList lines;
    for (const QString &l : qAsConst(message_))
        if (!l.isEmpty() && !isKeyAdvice(l))
            lines << l;
    message_.clear();
    QString text = lines.join(QLatin1Char(' '));
    while (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    emit instruction(text.isEmpty() ? QStringLiteral("spotread asks for a calibration") : text);
}

void SpotreadMeter::onFinished(int exitCode, QProcess::ExitStatus status) {
    startupTimer_.stop();
    readTimer_.stop();
    closeTimer_.stop();
    if (!pending_.isEmpty()) {
        transcript_.append(QString::fromLocal8Bit(pending_.left(TranscriptLineChars)));
        pending_.clear();
    }
    const State was = state_;
    state_ = State::Closed;
    atPrompt_ = false;
    if (was == State::Closing || was == State::Closed)
        return;
    if (gaveUp_) {
        gaveUp_ = false;
        emit failed(failReason_);
        return;
    }
    const QString text = argyllText();
    // A crashed child's exit code is the signal that ended it.
    const QString how = status == QProcess::CrashExit
                            ? QStringLiteral("spotread was ended by signal %1").arg(exitCode)
                            : QStringLiteral("spotread ended (exit code %1)").arg(exitCode);
    emit failed(text.isEmpty() ? how : how + QStringLiteral(": ") + text);
}

void SpotreadMeter::onStartupTimeout() {
    if (state_ != State::Starting)
        return;
    endGroup();
    state_ = State::Closed;
    emit failed(QStringLiteral("spotread found no instrument within %1 s (ArgyllCMS can hang "
                               "while it scans for instruments): check that the meter is "
                               "plugged in, or choose its port")
                    .arg(settings_.startupTimeoutMs / 1000.0));
}

void SpotreadMeter::onReadTimeout() {
    if (state_ != State::Reading)
        return;
    endGroup();
    state_ = State::Closed;
    emit failed(QStringLiteral("spotread gave no reading within %1 s; it was ended")
                    .arg(settings_.readTimeoutMs / 1000.0));
}

void SpotreadMeter::fail(const QString &reason) {
    startupTimer_.stop();
    readTimer_.stop();
    endGroup();
    state_ = State::Closed;
    emit failed(reason);
}

void SpotreadMeter::endGroup() {
    if (!process_)
        return;
    // The finished signal of a child ended on purpose is not a failure.
    if (state_ != State::Closed)
        state_ = State::Closing;
    endProcessGroup(process_);
}

QString SpotreadMeter::argyllText() const {
    // Argyll's own words for why it stopped: its error lines, else its last line that is not a
    // prompt (which is where it waits, not why it stopped) nor a reading.
    QStringList errors;
    for (const QString &line : transcript_) {
        const QString t = line.trimmed();
        if (t.contains(QLatin1String("Error")) || t.startsWith(QLatin1String("No instrument")) ||
            t.contains(QLatin1String("failed")) || t.contains(QLatin1String("Failed")))
            errors << t;
    }
    if (!errors.isEmpty())
        return errors.mid(qMax(0, errors.size() - 3)).join(QStringLiteral("; "));
    for (int i = transcript_.size() - 1; i >= 0; --i) {
        const QString t = transcript_.at(i).trimmed();
        if (!isPromptText(t) && !isResultLine(t))
            return t;
    }
    return {};
}

// ---- SpotreadUsageReader ------------------------------------------------------------------

SpotreadUsageReader::SpotreadUsageReader(QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        endProcessGroup(process_);
        emit failed(QStringLiteral("spotread did not finish listing its ports within %1 s "
                                   "(ArgyllCMS can hang while it scans for instruments)")
                        .arg(timer_.interval() / 1000.0));
    });
}

SpotreadUsageReader::~SpotreadUsageReader() {
    if (process_)
        process_->disconnect(this);
    endProcessGroup(process_);
    reapKilled(process_);
}

void SpotreadUsageReader::start(const QString &program, int timeoutMs) {
    if (process_) {
        process_->disconnect(this);
        endProcessGroup(process_);
        process_->deleteLater();
    }
    text_.clear();
    lineBytes_ = 0;
    process_ = newArgyllProcess(this);
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyRead, this, &SpotreadUsageReader::onOutput);
    connect(process_, &QProcess::finished, this, [this] {
        onOutput();
        if (!timer_.isActive())
            return; // ended by the deadline or a bound, already reported
        timer_.stop();
        emit listed(ParseSpotreadUsage(QString::fromLocal8Bit(text_)));
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        timer_.stop();
        emit failed(
            QStringLiteral("spotread could not be started: %1").arg(process_->errorString()));
    });
    timer_.start(timeoutMs);
    process_->start(program, {QStringLiteral("-?")});
}

void SpotreadUsageReader::onOutput() {
    while (process_ && process_->bytesAvailable() > 0) {
        const QByteArray chunk = process_->read(SpotreadReadChunkBytes);
        if (!timer_.isActive())
            continue; // already given up: read and let go
        // Lines within a piece are shorter than the bound; the ones across pieces are counted.
        const qsizetype first = chunk.indexOf('\n');
        const qsizetype last = chunk.lastIndexOf('\n');
        const bool tooLong =
            (first < 0 ? lineBytes_ + chunk.size() : lineBytes_ + first) > SpotreadMaxLineBytes;
        lineBytes_ = last < 0 ? lineBytes_ + chunk.size() : chunk.size() - last - 1;
        if (tooLong) {
            fail(QStringLiteral("spotread printed a line longer than %1 while listing its ports; "
                                "it was ended")
                     .arg(sizeText(SpotreadMaxLineBytes)));
            continue;
        }
        if (text_.size() + chunk.size() > SpotreadMaxTextBytes) {
            fail(QStringLiteral("spotread printed more than %1 while listing its ports; it was "
                                "ended")
                     .arg(sizeText(SpotreadMaxTextBytes)));
            continue;
        }
        text_ += chunk;
    }
}

void SpotreadUsageReader::fail(const QString &reason) {
    timer_.stop();
    text_.clear();
    endProcessGroup(process_);
    emit failed(reason);
}
