#include "session/Discovery.h"

#include "platform/QtSerialPortBackend.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"

namespace {

DiscoveryResult probe(CommandChannel &channel, int index) {
    DiscoveryResult result;
    channel.exchange(QStringLiteral("ver?"));
    if (!channel.replyReceived() || !PassesModelTest(channel.reply()))
        return result;
    result.index = index;
    result.portName = channel.portName();
    result.reply = channel.reply();
    result.firmwareOk = PassesFirmwareTest(result.reply);
    return result;
}

} // namespace

DiscoveryResult DiscoverGenerator(CommandChannel &channel) {
    const int count = int(channel.portNames().size());
    for (int i = 0; i < count && !channel.isShutDown(); ++i) {
        channel.closePort();
        if (!channel.openPort(i))
            continue;
        const DiscoveryResult result = probe(channel, i);
        if (result.found())
            return result;
    }
    channel.closePort();
    return {};
}

DiscoveryResult ConnectToPort(CommandChannel &channel, const QString &name) {
    const int index = FindPortIndex(channel.portNames(), name);
    channel.closePort();
    if (index < 0 || !channel.openPort(index))
        return {};
    return probe(channel, index);
}

std::unique_ptr<SerialPort> MakeSerialPortFor(const QString &nameOrPath) {
    if (IsDevicePath(nameOrPath))
        return std::make_unique<QtSerialPortBackend>(QStringList{nameOrPath});
    return std::make_unique<QtSerialPortBackend>();
}
