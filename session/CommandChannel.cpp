#include "session/CommandChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace {

// ExcludeUserInputEvents holds back the window system's input only; input that reaches a widget
// as a posted or sent event (automation, accessibility, synthesized clicks) would still run a
// handler inside the wait. Hold that too, and hand it back in order once the wait is over.
class InputHold : public QObject {
public:
    InputHold() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (Held &h : held_)
            if (h.receiver)
                QCoreApplication::postEvent(h.receiver, h.event.release());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType() || !isUserInput(event->type()))
            return false;
        held_.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    static bool isUserInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> held_;
};

} // namespace

CommandChannel::CommandChannel(std::unique_ptr<SerialPort> port,
                               std::unique_ptr<ChannelClock> clock, QObject *parent)
    : WordLink(parent), port_(std::move(port)), clock_(std::move(clock)) {
    qRegisterMetaType<ExchangeRecord>();
    connect(port_.get(), &SerialPort::dataAvailable, this, &CommandChannel::readInput);
    connect(port_.get(), &SerialPort::errorOccurred, this, &CommandChannel::onPortError);
}

CommandChannel::~CommandChannel() = default;

void CommandChannel::finish(const ExchangeRecord &record) {
    emit exchanged(record);
    if (waitDepth_ == 0)
        emit idle();
}

ExchangeRecord CommandChannel::refuse(const QString &word, ExchangeOutcome outcome) {
    ExchangeRecord record;
    record.time = QDateTime::currentDateTime();
    record.port = portName();
    record.word = word;
    record.outcome = outcome;
    record.origin = origin();
    finish(record);
    return record;
}

ExchangeRecord CommandChannel::exchange(const QString &word) {
    ExchangeRecord record;
    record.time = QDateTime::currentDateTime();
    record.port = portName();
    record.word = word;
    record.origin = origin();

    // Input still waiting belongs to earlier exchanges; a stale "OK" must not complete this one.
    if (port_->isOpen())
        port_->discardInput();
    replyReceived_ = false;
    reply_.clear();
    replyHead_.clear();
    replyTrimmed_ = false;
    emit replyChanged();

    // After an unplug, or once the program is closing, nothing can answer: fail at once.
    if (portLost_ || shutDown_) {
        record.outcome = ExchangeOutcome::NotSentPortLost;
        finish(record);
        return record;
    }

    // A port that is not open takes nothing; the wait still runs its course, as it always has.
    QByteArray frame = word.toLatin1();
    frame.append('\r');
    const bool written = port_->write(frame);
    QElapsedTimer roundTrip;
    roundTrip.start();

    // The wait wakes on input, on the drain, on a port fault, or at its deadline; user input
    // is held back so that no other handler starts inside this one.
    std::optional<InputHold> hold;
    if (waitDepth_ == 0 && QCoreApplication::instance())
        hold.emplace();
    QEventLoop loop;
    QEventLoop *outerLoop = waitLoop_;
    waitLoop_ = &loop;
    ++waitDepth_;
    const QMetaObject::Connection wake =
        connect(clock_.get(), &ChannelClock::expired, &loop, &QEventLoop::quit);
    const auto interrupted = [&] { return shutDown_ || portLost_; };

    // Drain first: the one-second limit counts from the moment the output has left.
    if (port_->bytesToWrite() > 0) {
        const qint64 drainStart = clock_->ticks();
        const QMetaObject::Connection drained =
            connect(port_.get(), &SerialPort::outputDrained, &loop, &QEventLoop::quit);
        while (port_->bytesToWrite() > 0 && !interrupted() &&
               clock_->ticks() - drainStart < kReplyTimeoutTicks) {
            clock_->arm(int((kReplyTimeoutTicks - (clock_->ticks() - drainStart)) * 1000 / 60) + 1);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            clock_->disarm();
        }
        disconnect(drained);
    }

    const qint64 start = clock_->ticks();
    while (!replyReceived_ && !interrupted()) {
        const qint64 elapsed = clock_->ticks() - start;
        if (elapsed >= kReplyTimeoutTicks)
            break;
        // Re-armed from the tick count so the limit is exactly 60 ticks after the drain.
        clock_->arm(int((kReplyTimeoutTicks - elapsed) * 1000 / 60) + 1);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        clock_->disarm();
    }
    disconnect(wake);

    --waitDepth_;
    waitLoop_ = outerLoop;
    // The clock is shared: an outer wait re-arms its own deadline once it runs again.
    if (waitLoop_)
        waitLoop_->quit();

    record.reply = reply_.toLatin1();
    record.roundTripMs = roundTrip.elapsed();
    if (!written)
        record.outcome = ExchangeOutcome::NotSentPortLost;
    else if (!replyReceived_)
        record.outcome = ExchangeOutcome::TimedOut;
    else if (replyHead_.startsWith(QLatin1String("ER"), Qt::CaseInsensitive))
        record.outcome = ExchangeOutcome::Error;
    else
        record.outcome = ExchangeOutcome::Ok;
    // Words are refused at once after a loss, so a loss seen now happened during this wait.
    record.portLost = written && !replyReceived_ && portLost_;
    hold.reset(); // held input goes back to its widgets before the caller carries on
    finish(record);
    return record;
}

void CommandChannel::appendReplyChar(char c) {
    if (reply_.size() < 2)
        replyHead_.append(QLatin1Char(c));
    reply_.append(QLatin1Char(c));
    // Keep a bounded tail while a device streams; the head is kept apart for the "ER" rule.
    if (reply_.size() > kReplyLimit + 4096) {
        reply_.remove(0, reply_.size() - kReplyLimit);
        replyTrimmed_ = true;
    }
}

void CommandChannel::readInput() {
    if (inReadInput_)
        return;
    inReadInput_ = true;
    bool completed = false;
    bool changed = false;
    while (port_->bytesAvailable() > 0) {
        const QByteArray one = port_->read(1);
        if (one.isEmpty())
            break;
        appendReplyChar(one.at(0));
        changed = true;
        const bool complete =
            replyTrimmed_ ? IsReplyComplete(replyHead_ + reply_.right(4)) : IsReplyComplete(reply_);
        if (complete) {
            replyReceived_ = true;
            completed = true;
            break;
        }
    }
    inReadInput_ = false;
    if (changed)
        emit replyChanged();
    if (completed) {
        if (waitLoop_)
            waitLoop_->quit();
        // What came after the completing character is handled by the next run, as if it had
        // just arrived.
        if (port_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &CommandChannel::readInput);
    }
}

SerialErrorDecision CommandChannel::applyFault(SerialFault fault) {
    const SerialErrorDecision decision = DecideSerialError(fault, errorShown_);
    if (decision.closePort) {
        port_->close();
        portLost_ = true;
    }
    if (decision.showText)
        errorShown_ = true;
    if (waitLoop_ && portLost_)
        waitLoop_->quit();
    return decision;
}

void CommandChannel::onPortError(SerialFault fault, const QString &detail) {
    const SerialErrorDecision decision = applyFault(fault);
    emit portFault(fault, detail, decision.showText);
}

bool CommandChannel::openPort(int index) {
    openedIndex_ = index;
    port_->selectPort(index);
    const bool opened = port_->open();
    if (opened) {
        // A fresh port: earlier faults no longer hold.
        portLost_ = false;
        errorShown_ = false;
        portName_ = port_->portNames().value(index);
    }
    return opened;
}

bool CommandChannel::openPortNamed(const QString &name) {
    const int index = FindPortIndex(port_->portNames(), name);
    return index >= 0 && openPort(index);
}

void CommandChannel::closePort() {
    port_->close();
    port_->discardBuffers();
}

void CommandChannel::shutDown() {
    shutDown_ = true;
    if (waitLoop_)
        waitLoop_->quit();
}

int FindPortIndex(const QStringList &names, const QString &name) {
    const int exact = int(names.indexOf(name));
    if (exact >= 0)
        return exact;
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IsDevicePath(const QString &nameOrPath) {
    return nameOrPath.contains(QLatin1Char('/')) || nameOrPath.contains(QLatin1Char('\\'));
}
