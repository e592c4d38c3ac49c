// Device replies are whatever the line delivers: the completion rule and the version checks
// must hold for any bytes, and completion must match its definition.
#include "protocol/ReplyRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString reply =
        QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString upper = reply.toUpper();
    const bool expected =
        upper.endsWith(QLatin1String("OK\r\n")) ||
        (upper.startsWith(QLatin1String("ER")) && upper.endsWith(QLatin1String("\r\n")));
    if (IsReplyComplete(reply) != expected)
        std::abort();
    if (PassesFirmwareTest(reply) && reply.size() < 13)
        std::abort();
    (void)PassesModelTest(reply);
    (void)FirmwareMessage(reply);
    return 0;
}
