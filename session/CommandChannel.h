#pragma once

#include "platform/SerialPort.h"
#include "protocol/ReplyRules.h"
#include "session/ChannelClock.h"
#include "session/WordLink.h"

#include <QString>

#include <memory>

class QEventLoop;

// The generator's serial line: one word outstanding at a time, each waiting for its "OK" or
// "ER" line or for 60 ticks after the output drained. Owns the port and the clock; knows
// nothing of windows, so the desktop window and a command-line tool share it.
class CommandChannel : public WordLink {
    Q_OBJECT
public:
    CommandChannel(std::unique_ptr<SerialPort> port, std::unique_ptr<ChannelClock> clock,
                   QObject *parent = nullptr);
    ~CommandChannel() override;

    SerialPort *port() const { return port_.get(); }
    ChannelClock &clock() const { return *clock_; }

    // Writes the word and a carriage return and waits in a nested event loop that holds back
    // user input. A word while the port is lost (or the channel shut) is refused at once and
    // empties the reply, as a send always does.
    ExchangeRecord exchange(const QString &word) override;
    bool isBusy() const override { return waitDepth_ > 0; }
    // Records a word the caller decided not to send (e.g. commands disabled): no write, no
    // wait, the reply left as it is.
    ExchangeRecord refuse(const QString &word, ExchangeOutcome outcome);

    // Everything received since the last send, as received; and whether it is complete.
    const QString &reply() const { return reply_; }
    bool replyReceived() const { return replyReceived_; }

    // Reads the waiting input one character at a time up to the first complete reply; what
    // follows it is read by the next run. Runs on the port's input signal.
    void readInput();
    // Applies a port fault: a lost device closes the port and later words are refused until
    // a port opens again. Says whether the fault is the first of its loss to be shown.
    SerialErrorDecision applyFault(SerialFault fault);
    // Applies a fault found by someone else than the port (an adapter gone from the list without
    // its port saying so) and reports it as the port's own would be.
    void reportFault(SerialFault fault, const QString &detail) { onPortError(fault, detail); }
    bool portLost() const { return portLost_; }

    // The port list as the system names it, and opening by list position or by name.
    QStringList portNames() const { return port_->portNames(); }
    bool openPort(int index);
    // Opens the listed port of that name (exact, then ignoring case); false when none is.
    bool openPortNamed(const QString &name);
    void closePort();
    // The list position of the port opened last (whether or not it opened); -1 before any.
    int openedIndex() const { return openedIndex_; }
    // The display name of the port opened last; empty when none is open.
    QString portName() const { return port_->isOpen() ? portName_ : QString(); }

    // Ends a waiting exchange now and refuses every later word (the program is closing).
    void shutDown();
    bool isShutDown() const { return shutDown_; }

signals:
    // Input arrived or a send emptied the reply.
    void replyChanged();
    // The port reported a fault; `showText` is true for the first report of a loss or error.
    void portFault(SerialFault fault, const QString &detail, bool showText);

private:
    void onPortError(SerialFault fault, const QString &detail);
    void appendReplyChar(char c);
    void finish(const ExchangeRecord &record);

    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<ChannelClock> clock_;
    QString reply_;
    bool replyReceived_ = true;
    QString replyHead_;         // first two characters received since the last send
    bool replyTrimmed_ = false; // the front of the reply was dropped to bound its size
    QEventLoop *waitLoop_ = nullptr;
    int waitDepth_ = 0;
    bool portLost_ = false;   // adapter gone: words are refused until a port opens again
    bool errorShown_ = false; // the fault was reported for the current loss
    bool shutDown_ = false;
    bool inReadInput_ = false;
    QString portName_;
    int openedIndex_ = -1;
};

// Which listed port a name means: the exact name first, then one that differs only in case;
// -1 when none.
int FindPortIndex(const QStringList &names, const QString &name);
// A device path (it holds a slash or backslash) rather than a name from the system's list.
bool IsDevicePath(const QString &nameOrPath);
