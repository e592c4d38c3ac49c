#pragma once

#include "platform/SerialPort.h"
#include "session/Exchange.h"

#include <QString>

#include <functional>
#include <memory>

class CommandChannel;

// What the search for the generator found.
struct DiscoveryResult {
    int index = -1;          // position in the port list; -1: no generator answered
    QString portName;        // as the port list names it
    QString reply;           // its answer to "ver?"
    bool firmwareOk = false; // the firmware this program was made for (commands may be sent)

    bool found() const { return index >= 0; }
};

// The one rule every front-end applies to a port's answer to "ver?": the generator is there when
// the reply passes the model test, whether the wait ended at "OK" or ran to its time limit (the
// version reply need not end in "OK"). The firmware test then decides whether commands may go.
DiscoveryResult JudgeVersionReply(int index, const QString &portName, const QString &reply);

// What a front-end wants to see of a search while it runs.
struct SearchHooks {
    // A listed port that did not open, with the reason the port gave.
    std::function<void(int index, const OpenFailure &failure)> openFailed;
    // A port's answer to "ver?", once its wait has ended (the window shows it in its reply area).
    std::function<void(int index, const ExchangeRecord &record)> probed;
};

// Asks every listed port "ver?" in list order and stops at the first whose answer passes the
// model test; that port is left open. Ports that do not open are skipped. With no generator,
// the last port tried is closed again. A shut channel ends the search.
DiscoveryResult DiscoverGenerator(CommandChannel &channel, const SearchHooks &hooks = {});

// Opens a port by a name from the port list (see FindPortIndex) and checks with "ver?" that a
// generator answers there. A device path is opened through a port list holding just that path:
// see MakeSerialPortFor.
DiscoveryResult ConnectToPort(CommandChannel &channel, const QString &name);

// The system's serial ports; for a device path, a port list holding just that path.
std::unique_ptr<SerialPort> MakeSerialPortFor(const QString &nameOrPath = {});
