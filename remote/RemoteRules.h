#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The web remote's rules without sockets or windows: the address to listen on, the token, the
// origins a page may come from, and the commands a page may give.

// The port the remote listens on unless told otherwise, in the window and in `hxt2416 serve`.
constexpr quint16 kRemoteDefaultPort = 2416;

// "[ADDR:]PORT" as given to --remote: "8080", "127.0.0.1:8080", "192.168.1.20:8080",
// "[::1]:8080". Without an address the remote listens on 127.0.0.1 only. Port 0 picks a free one.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
    bool ok = false;
    QString error; // why the text was refused
};
ListenAddress ParseListenAddress(const QString &text);

// 128 random bits from the system's source, as 32 lowercase hex digits.
QString NewRemoteToken();
// Compares in time independent of where the texts differ.
bool SameToken(const QByteArray &given, const QByteArray &expected);

// The host part of a URL for an address: IPv6 in brackets.
QString UrlHost(const QHostAddress &address);
// The page's address: http://HOST:PORT/TOKEN/
QString RemotePageUrl(const QHostAddress &address, quint16 port, const QString &token);

// True for the loopback addresses: only this computer can reach them.
bool IsLoopbackOnly(const QHostAddress &address);
// The hosts a page served on `listen` may be addressed by: the address itself, "localhost" for
// loopback, every local address for "any". Origins and Host headers are checked against these.
QStringList AllowedHosts(const QHostAddress &listen, const QList<QHostAddress> &localAddresses);
// "http://HOST:PORT" exactly as a browser sends it in the Origin header.
bool OriginAllowed(const QByteArray &origin, const QStringList &hosts, quint16 port);
// A Host header ("HOST:PORT") naming one of the hosts.
bool HostAllowed(const QByteArray &host, const QStringList &hosts, quint16 port);

// What a page may ask for: the window's menu items and buttons, nothing else.
struct RemoteCommand {
    enum class Kind {
        Menu,        // a menu item array's item: `array`(index)
        Scale,       // the value scale radio button `index`
        Range,       // the HDMI range radio button `index`
        UserPattern, // a user-pattern button with its levels, in `scale` and `range`
        SelectRow,   // select history row `row` (its text `rowLine`)
        Send,        // select row `row`, then "Send"
        SendPrev,
        SendNext,
        // The Measure window's live mode: the series' previous or next patch.
        PreviousStep,
        NextStep,
    };
    Kind kind = Kind::Menu;
    qint64 id = 0; // the page's number for the command, echoed in the answer
    QString array;
    int index = -1;
    int scale = 0;      // UserPattern: 0 percent, 1 8-bit, 2 10-bit
    int range = 0;      // UserPattern: 0 standard, 1 full
    QStringList levels; // UserPattern: red, green, blue; or gray
    int row = -1;
    QString rowLine;
};

// The menu item arrays a page may choose from.
const QStringList &RemoteMenuArrays();
// The user-pattern buttons in the page's order; colour buttons take three levels, the others one.
const QStringList &RemoteUserButtons();
bool UserButtonTakesColour(int button);

// What the page's status line says of the generator.
struct RemoteLinkFacts {
    QString port;          // the open port's name; empty when none is open
    bool commands = false; // words go out
    bool lost = false;     // the open port went away
    // The version reply of a generator that answered with firmware this program does not drive
    // (demo mode); empty otherwise.
    QString otherFirmwareReply;
};
struct RemoteLinkStatus {
    QString text;
    bool sending = false; // false: whatever is tapped, nothing reaches the generator
};
RemoteLinkStatus DescribeRemoteLink(const RemoteLinkFacts &facts);

// Reads one message of the page. False with the reason for anything that is not exactly one
// of the commands above with values in range; the reason is safe to send back to the page.
bool ParseRemoteCommand(const QByteArray &message, RemoteCommand *command, QString *error);

// ---- The network side ----------------------------------------------------------------------

// What one connection may cost and how long it may hold a place. The times are members so that
// tests can shorten them; the defaults are what the program uses.
struct RemoteLimits {
    // The request line and every header field together; a browser's are under 2 KiB.
    static constexpr int kMaxHeadBytes = 8192;
    // A phone's browser opens about seven connections (six for the page, one WebSocket).
    static constexpr int kMaxPerPeer = 32;
    // The most connections at once, whatever the descriptor limit allows.
    static constexpr int kMaxConnections = 256;

    // A request head must be complete this long after its connection opened (or after its first
    // byte on a kept-alive connection); a connection that has not shown the token is gone then.
    int headTimeoutMs = 5000;
    // A page connection kept alive after a request with the token, with nothing asked since.
    int idleTimeoutMs = 30000;
    // A WebSocket that has sent nothing this long is pinged ...
    int pingIntervalMs = 15000;
    // ... and dropped when nothing comes back within this.
    int pongTimeoutMs = 10000;
    // A refused connection gets this long to take its 403 before it is cut.
    int closeGraceMs = 2000;
    // Output waiting for a client that does not read; past it the client is dropped.
    qint64 maxQueuedBytes = 1 << 20;
    int maxPerPeer = kMaxPerPeer;
    // 0: from the process's descriptor limit when the remote starts (RemoteConnectionLimit).
    int maxConnections = 0;
};

// How many connections the remote holds at once in a process that may open `descriptors` files:
// a quarter of them, at most kMaxConnections and at least 16, so that the serial port, the
// files the window saves and a reopened port always find a descriptor.
int RemoteConnectionLimit(quint64 descriptors);

// A request's line and header fields, as read before anything after them.
struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> fields; // names in lower case, values trimmed

    // The value of the field `name` (lower case); empty when missing.
    QByteArray value(const char *name) const;
    int count(const char *name) const;
};

// Where a head ends in `bytes`: the offset just past its empty line; 0 while incomplete; -1 when
// no head ends within `limit` bytes.
qsizetype RequestHeadEnd(const QByteArray &bytes, qsizetype limit);
// The head up to its empty line. False for anything but a well-formed HTTP/1.0 or 1.1 request
// head (lines end in CR LF, no folded or nameless fields).
bool ParseRequestHead(const QByteArray &head, RequestHead *out);

// What the page may fetch: the name after the token, the file compiled in, its type.
struct RemoteResource {
    QByteArray name;
    QString file;
    QByteArray type;
};
const QList<RemoteResource> &RemoteResources();

// The answer to a request head, decided before anything after it is read.
struct RemoteRoute {
    enum class Kind { Refuse, Page, Redirect, WebSocket };
    Kind kind = Kind::Refuse;
    int resource = -1;   // Page: its index in RemoteResources()
    QByteArray location; // Redirect
    QByteArray key;      // WebSocket: Sec-WebSocket-Key
    bool keepAlive = true;
    QString reason; // Refuse: for the log
};
// Only GET without a body, naming the page's host, with the token as the first path segment;
// a WebSocket also needs the page's own Origin and a valid version 13 handshake.
RemoteRoute RouteRemoteRequest(const RequestHead &head, const QByteArray &token,
                               const QStringList &hosts, quint16 port);

// The Sec-WebSocket-Accept answer to a Sec-WebSocket-Key.
QByteArray WebSocketAccept(const QByteArray &key);

// WebSocket frames (RFC 6455): what the page sends is read with these, what the program sends
// is made with ServerFrame().
namespace WsCode {
constexpr quint16 Normal = 1000, GoingAway = 1001, ProtocolError = 1002, Unsupported = 1003,
                  BadData = 1007, TooBig = 1009;
}
namespace WsOp {
constexpr int Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA;
}
struct ClientFrameHeader {
    bool fin = false;
    int opcode = 0;
    quint64 length = 0;
    uchar mask[4] = {0, 0, 0, 0};
    int size = 0; // bytes of the header itself
};
enum class FrameCheck { Incomplete, Ok, Invalid, TooLarge };
// The header at the start of `bytes` of a frame sent by a client. Invalid for reserved bits or
// opcodes, a length not in its shortest form, a fragmented or long control frame, and a frame
// without a mask (a client must mask every frame); TooLarge past `maxPayload`.
FrameCheck ReadClientFrameHeader(const QByteArray &bytes, quint64 maxPayload,
                                 ClientFrameHeader *out);
void UnmaskPayload(QByteArray *payload, const uchar mask[4]);
// One unmasked, final frame as a server sends it.
QByteArray ServerFrame(int opcode, const QByteArray &payload);
QByteArray CloseFramePayload(quint16 code);

// Refused requests as said on the terminal: at most one line per source per interval; the ones
// held back are counted in the source's next line. Sources beyond kMaxSources share one entry,
// so that many addresses cannot make it grow.
class RefusalLog {
public:
    static constexpr qint64 kIntervalMs = 60000;
    static constexpr int kMaxSources = 256;

    // The line to print for `text`, a refusal of `source` at `nowMs` (any monotonic clock);
    // empty when it is held back.
    QString line(const QString &source, const QString &text, qint64 nowMs);

private:
    struct Entry {
        qint64 saidAt = 0;
        int heldBack = 0;
    };
    QHash<QString, Entry> sources_;
};
