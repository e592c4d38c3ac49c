#pragma once

#include <QString>

#include <memory>

class CommandChannel;
class SerialPort;

// What the search for the generator found.
struct DiscoveryResult {
    int index = -1;          // position in the port list; -1: no generator answered
    QString portName;        // as the port list names it
    QString reply;           // its answer to "ver?"
    bool firmwareOk = false; // the firmware this program was made for (commands may be sent)

    bool found() const { return index >= 0; }
};

// Asks every listed port "ver?" in list order and stops at the first whose answer passes the
// model test; that port is left open. Ports that do not open are skipped. With no generator,
// the last port tried is closed again.
DiscoveryResult DiscoverGenerator(CommandChannel &channel);

// Opens a port by a name from the port list (see FindPortIndex) and checks with "ver?" that a
// generator answers there. A device path is opened through a port list holding just that path:
// see MakeSerialPortFor.
DiscoveryResult ConnectToPort(CommandChannel &channel, const QString &name);

// The system's serial ports; for a device path, a port list holding just that path.
std::unique_ptr<SerialPort> MakeSerialPortFor(const QString &nameOrPath = {});
