#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// Who asked for an exchange with the generator; kept with every logged exchange.
enum class ExchangeOrigin {
    Menu,
    UserPattern, // a user-pattern or border button
    Replay,
    Terminal,
    StartupSearch,
    ConnectionPanel,
    CalibrationLink,
    CommandLine,
    Remote, // a command of the web remote's page, whatever handler of the window ran it
    // New origins go above Remote: the traffic log sizes its column over Menu..Remote.
};

enum class ExchangeOutcome {
    Ok,              // a reply ending in "OK" CR LF
    Error,           // an "ER" line
    TimedOut,        // no complete reply within the limit
    NotSentDemo,     // commands disabled (no generator, or other firmware)
    NotSentPortLost, // the port is gone or closed
};

// One word and what became of it.
struct ExchangeRecord {
    QDateTime time; // local time the word was handed to the port (or refused)
    QString port;   // the port's display name; empty when none was open
    QString word;
    QByteArray reply; // everything received for it, as received
    ExchangeOutcome outcome = ExchangeOutcome::TimedOut;
    qint64 roundTripMs = 0; // from the write to the end of the wait
    ExchangeOrigin origin = ExchangeOrigin::Menu;
    // The word went out but the port went away before its reply was complete: the outcome stays
    // TimedOut (the generator may have acted on it), the log says the port was lost.
    bool portLost = false;

    bool sent() const {
        return outcome != ExchangeOutcome::NotSentDemo &&
               outcome != ExchangeOutcome::NotSentPortLost;
    }
};
Q_DECLARE_METATYPE(ExchangeRecord)

// The bytes a word is on the wire: one byte per character (Latin-1), as the command channel
// writes it. Logs show these, so "é" reads as the byte 0xE9 that went out.
inline QByteArray WireBytes(const QString &word) {
    return word.toLatin1();
}

// The reply as a log shows it: escaped, and "port lost" when the port went away during the wait.
QString ReplyCellText(const ExchangeRecord &record);
// Short fixed names, used in logs, CSV and JSON: "menu", "ok", "not sent: demo mode", ...
QString OriginName(ExchangeOrigin origin);
QString OutcomeName(ExchangeOutcome outcome);
