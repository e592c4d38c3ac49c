// Whatever a network peer sends reaches these rules before any token is checked: the request
// head's end and parse, the route decided from it, the page's commands and a client's frame
// headers must hold for any bytes, and a route that lets a request in must have seen the token.
#include "remote/RemoteRules.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kToken = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
const QStringList kHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const qsizetype limit = 8192;
    const qsizetype end = RequestHeadEnd(bytes, limit);
    check(end == -1 || end == 0 || (end >= 4 && end <= qMin<qsizetype>(bytes.size(), limit)));
    if (end > 0)
        check(bytes.left(end).endsWith("\r\n\r\n"));
    const QByteArray head = end > 0 ? bytes.left(end) : bytes;
    RequestHead parsed;
    if (ParseRequestHead(head, &parsed)) {
        const RemoteRoute route = RouteRemoteRequest(parsed, kToken, kHosts, 2416);
        if (route.kind != RemoteRoute::Kind::Refuse) {
            check(parsed.method == "GET");
            check(parsed.target.startsWith('/' + kToken));
        }
        if (route.kind == RemoteRoute::Kind::WebSocket)
            (void)WebSocketAccept(route.key);
    }

    ClientFrameHeader frame;
    const quint64 maxPayload = 8192;
    switch (ReadClientFrameHeader(bytes, maxPayload, &frame)) {
    case FrameCheck::Ok:
        check(frame.size >= 6 && frame.size <= 14 && frame.size <= bytes.size());
        check(frame.length <= maxPayload);
        check(bytes.size() >= 2 && (uchar(bytes.at(1)) & 0x80)); // only masked frames pass
        check(frame.opcode < 0x8 || (frame.fin && frame.length <= 125));
        break;
    case FrameCheck::Incomplete:
        check(bytes.size() < 14);
        break;
    case FrameCheck::Invalid:
    case FrameCheck::TooLarge:
        break;
    }

    RemoteCommand command;
    QString error;
    if (!ParseRemoteCommand(bytes, &command, &error))
        check(!error.isEmpty());
    return 0;
}
