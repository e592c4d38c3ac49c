#include "session/Discovery.h"

#include "platform/QtSerialPortBackend.h"
#include "protocol/ReplyRules.h"
#include "session/CommandChannel.h"

namespace {

DiscoveryResult probe(CommandChannel &channel, int index, const SearchHooks &hooks) {
    const ExchangeRecord record = channel.exchange(QStringLiteral("ver?"));
    if (hooks.probed)
        hooks.probed(index, record);
    return JudgeVersionReply(index, channel.portName(), channel.reply());
}

} // namespace

DiscoveryResult JudgeVersionReply(int index, const QString &portName, const QString &reply) {
    DiscoveryResult result;
    if (index < 0 || !PassesModelTest(reply))
        return result;
    result.index = index;
    result.portName = portName;
    result.reply = reply;
    result.firmwareOk = PassesFirmwareTest(reply);
    return result;
}

DiscoveryResult DiscoverGenerator(CommandChannel &channel, const SearchHooks &hooks) {
    const int count = int(channel.portNames().size());
    for (int i = 0; i < count && !channel.isShutDown(); ++i) {
        channel.closePort();
        if (!channel.openPort(i)) {
            if (hooks.openFailed)
                hooks.openFailed(i, channel.port()->lastOpenFailure());
            continue;
        }
        const DiscoveryResult result = probe(channel, i, hooks);
        if (result.found())
            return result;
    }
    // A shut channel belongs to whoever is closing the program: the port is theirs to close.
    if (!channel.isShutDown())
        channel.closePort();
    return {};
}

DiscoveryResult ConnectToPort(CommandChannel &channel, const QString &name) {
    const int index = FindPortIndex(channel.portNames(), name);
    channel.closePort();
    if (index < 0 || !channel.openPort(index))
        return {};
    return probe(channel, index, {});
}

std::unique_ptr<SerialPort> MakeSerialPortFor(const QString &nameOrPath) {
    if (IsDevicePath(nameOrPath))
        return std::make_unique<QtSerialPortBackend>(QStringList{nameOrPath});
    return std::make_unique<QtSerialPortBackend>();
}
