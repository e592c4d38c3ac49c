#include "remote/RemoteRules.h"

#include "protocol/MenuTable.h"
#include "protocol/ReplyRules.h"
#include "protocol/WordCheck.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>

namespace {

bool parsePort(const QString &text, quint16 *port) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    if (value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

ListenAddress ParseListenAddress(const QString &text) {
    ListenAddress result;
    const QString given = text.trimmed();
    QString host;
    QString portText = given;
    if (given.startsWith(QLatin1Char('['))) {
        const int close = given.indexOf(QLatin1String("]:"));
        if (close < 0) {
            result.error = QStringLiteral("\"%1\" is not [ADDRESS]:PORT").arg(ShownText(given));
            return result;
        }
        host = given.mid(1, close - 1);
        portText = given.mid(close + 2);
    } else if (const int colon = given.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = given.left(colon);
        portText = given.mid(colon + 1);
        if (host.contains(QLatin1Char(':'))) {
            result.error =
                QStringLiteral("an IPv6 address goes in brackets: [%1]:PORT").arg(ShownText(host));
            return result;
        }
    }
    if (!parsePort(portText, &result.port)) {
        result.error =
            QStringLiteral("\"%1\" is not a port number (0 to 65535)").arg(ShownText(portText));
        return result;
    }
    if (host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        result.address = QHostAddress(QHostAddress::LocalHost);
    } else if (!result.address.setAddress(host)) {
        // Names are not looked up: the address the remote listens on must be unambiguous.
        result.error =
            QStringLiteral("\"%1\" is not an IP address of this computer").arg(ShownText(host));
        return result;
    }
    result.ok = true;
    return result;
}

QString NewRemoteToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

bool SameToken(const QByteArray &given, const QByteArray &expected) {
    if (expected.isEmpty() || given.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return diff == 0;
}

QString UrlHost(const QHostAddress &address) {
    QHostAddress plain = address;
    plain.setScopeId(QString()); // a browser's Origin never carries the zone
    const QString text = plain.toString();
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + text + QLatin1Char(']')
               : text;
}

QString RemotePageUrl(const QHostAddress &address, quint16 port, const QString &token) {
    return QStringLiteral("http://%1:%2/%3/").arg(UrlHost(address)).arg(port).arg(token);
}

bool IsLoopbackOnly(const QHostAddress &address) {
    return address.isLoopback();
}

QStringList AllowedHosts(const QHostAddress &listen, const QList<QHostAddress> &localAddresses) {
    QStringList hosts;
    const bool any = listen == QHostAddress(QHostAddress::Any) ||
                     listen == QHostAddress(QHostAddress::AnyIPv4) ||
                     listen == QHostAddress(QHostAddress::AnyIPv6);
    if (any) {
        // "Any IPv4" takes no IPv6 connection; "any" (both) takes all.
        const bool v4Only = listen == QHostAddress(QHostAddress::AnyIPv4);
        for (const QHostAddress &a : localAddresses)
            if (!v4Only || a.protocol() == QAbstractSocket::IPv4Protocol)
                hosts << UrlHost(a);
    } else {
        hosts << UrlHost(listen);
    }
    if (any || listen.isLoopback())
        hosts << QStringLiteral("localhost");
    hosts.removeDuplicates();
    return hosts;
}

bool HostAllowed(const QByteArray &host, const QStringList &hosts, quint16 port) {
    const QString text = QString::fromLatin1(host).toLower();
    for (const QString &h : hosts)
        if (text == QStringLiteral("%1:%2").arg(h.toLower()).arg(port))
            return true;
    return false;
}

bool OriginAllowed(const QByteArray &origin, const QStringList &hosts, quint16 port) {
    const QByteArray prefix = QByteArrayLiteral("http://");
    if (!origin.startsWith(prefix))
        return false;
    return HostAllowed(origin.mid(prefix.size()), hosts, port);
}

const QStringList &RemoteMenuArrays() {
    static const QStringList arrays = [] {
        QStringList out;
        for (const MenuEntry &e : MenuEntries())
            out << e.array;
        return out;
    }();
    return arrays;
}

const QStringList &RemoteUserButtons() {
    static const QStringList buttons = {
        QStringLiteral("ColorWindow"), QStringLiteral("ColorField"), QStringLiteral("Window"),
        QStringLiteral("Field"),       QStringLiteral("Checkerbd"),  QStringLiteral("InvCheckerbd"),
    };
    return buttons;
}

bool UserButtonTakesColour(int button) {
    return button == 0 || button == 1;
}

RemoteLinkStatus DescribeRemoteLink(const RemoteLinkFacts &facts) {
    const QString where =
        facts.port.isEmpty() ? QString() : QStringLiteral(" on %1").arg(facts.port);
    if (facts.lost)
        return {QStringLiteral("Port lost%1: nothing is sent").arg(where), false};
    const QString connected = facts.port.isEmpty()
                                  ? QStringLiteral("Connected")
                                  : QStringLiteral("Connected to %1").arg(facts.port);
    if (facts.commands)
        return {connected, true};
    // The generator did answer: "not answering" would send the user to the cables.
    if (!facts.otherFirmwareReply.isEmpty()) {
        QString version = FirmwareVersion(facts.otherFirmwareReply);
        if (version.isEmpty())
            version = QStringLiteral("unknown");
        return {QStringLiteral("%1 in demo mode: commands are off (firmware %2)")
                    .arg(connected, version),
                false};
    }
    return {QStringLiteral("No HXT-2416 answering%1: nothing is sent").arg(where), false};
}

namespace {

// An integer member within [low, high]; false when missing, not a whole number or out of range.
bool intMember(const QJsonObject &o, const char *key, int low, int high, int *out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range first: a number beyond any integer type must not reach the conversion.
    if (!(d >= low && d <= high) || d != std::floor(d))
        return false;
    *out = int(d);
    return true;
}

bool keysAre(const QJsonObject &o, QStringList allowed) {
    allowed << QStringLiteral("id") << QStringLiteral("do");
    for (const QString &key : o.keys())
        if (!allowed.contains(key))
            return false;
    return true;
}

} // namespace

bool ParseRemoteCommand(const QByteArray &message, RemoteCommand *command, QString *error) {
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(message, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    RemoteCommand c;
    const QJsonValue id = o.value(QLatin1String("id"));
    if (!id.isDouble() || id.toDouble() < 0 || id.toDouble() > 9007199254740991.0 ||
        id.toDouble() != double(qint64(id.toDouble())))
        return refuse(QStringLiteral("no command number"));
    c.id = qint64(id.toDouble());
    const QString what = o.value(QLatin1String("do")).toString();

    // The largest history the window keeps is 200 000 rows.
    constexpr int kMaxRow = 1000000;
    if (what == QLatin1String("menu")) {
        if (!keysAre(o, {QStringLiteral("array"), QStringLiteral("index")}))
            return refuse(QStringLiteral("unknown field"));
        c.kind = RemoteCommand::Kind::Menu;
        c.array = o.value(QLatin1String("array")).toString();
        if (!RemoteMenuArrays().contains(c.array))
            return refuse(QStringLiteral("no such menu"));
        if (!intMember(o, "index", 0, 999, &c.index))
            return refuse(QStringLiteral("no such menu item"));
    } else if (what == QLatin1String("range") || what == QLatin1String("scale")) {
        if (!keysAre(o, {QStringLiteral("index")}))
            return refuse(QStringLiteral("unknown field"));
        const bool range = what == QLatin1String("range");
        c.kind = range ? RemoteCommand::Kind::Range : RemoteCommand::Kind::Scale;
        if (!intMember(o, "index", 0, range ? 1 : 2, &c.index))
            return refuse(range ? QStringLiteral("no such range")
                                : QStringLiteral("no such scale"));
    } else if (what == QLatin1String("user")) {
        if (!keysAre(o, {QStringLiteral("button"), QStringLiteral("scale"), QStringLiteral("range"),
                         QStringLiteral("levels")}))
            return refuse(QStringLiteral("unknown field"));
        c.kind = RemoteCommand::Kind::UserPattern;
        c.index = int(RemoteUserButtons().indexOf(o.value(QLatin1String("button")).toString()));
        if (c.index < 0)
            return refuse(QStringLiteral("no such button"));
        if (!intMember(o, "scale", 0, 2, &c.scale))
            return refuse(QStringLiteral("no such scale"));
        if (!intMember(o, "range", 0, 1, &c.range))
            return refuse(QStringLiteral("no such range"));
        const QJsonArray levels = o.value(QLatin1String("levels")).toArray();
        const int wanted = UserButtonTakesColour(c.index) ? 3 : 1;
        if (levels.size() != wanted)
            return refuse(QStringLiteral("%1 level(s) expected").arg(wanted));
        // What a level field holds: a number, at most three decimals; the window clamps it.
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,3})?$"));
        for (const QJsonValue &v : levels) {
            if (!v.isString() || !number.match(v.toString()).hasMatch())
                return refuse(QStringLiteral("a level is not a number"));
            c.levels << v.toString();
        }
    } else if (what == QLatin1String("select") || what == QLatin1String("send")) {
        if (!keysAre(o, {QStringLiteral("row"), QStringLiteral("line")}))
            return refuse(QStringLiteral("unknown field"));
        c.kind = what == QLatin1String("send") ? RemoteCommand::Kind::Send
                                               : RemoteCommand::Kind::SelectRow;
        if (!intMember(o, "row", 0, kMaxRow, &c.row))
            return refuse(QStringLiteral("no such row"));
        const QJsonValue line = o.value(QLatin1String("line"));
        if (!line.isString() || line.toString().size() > 1024)
            return refuse(QStringLiteral("no row text"));
        c.rowLine = line.toString();
    } else if (what == QLatin1String("prev") || what == QLatin1String("next")) {
        if (!keysAre(o, {}))
            return refuse(QStringLiteral("unknown field"));
        c.kind = what == QLatin1String("prev") ? RemoteCommand::Kind::SendPrev
                                               : RemoteCommand::Kind::SendNext;
    } else if (what == QLatin1String("previous step") || what == QLatin1String("next step")) {
        if (!keysAre(o, {}))
            return refuse(QStringLiteral("unknown field"));
        c.kind = what == QLatin1String("next step") ? RemoteCommand::Kind::NextStep
                                                    : RemoteCommand::Kind::PreviousStep;
    } else {
        return refuse(QStringLiteral("unknown command"));
    }
    *command = c;
    return true;
}

// ---- The network side ----------------------------------------------------------------------

int RemoteConnectionLimit(quint64 descriptors) {
    return int(qBound<quint64>(16, descriptors / 4, RemoteLimits::kMaxConnections));
}

QByteArray RequestHead::value(const char *name) const {
    for (const auto &field : fields)
        if (field.first == name)
            return field.second;
    return {};
}

int RequestHead::count(const char *name) const {
    int n = 0;
    for (const auto &field : fields)
        n += field.first == name ? 1 : 0;
    return n;
}

qsizetype RequestHeadEnd(const QByteArray &bytes, qsizetype limit) {
    const qsizetype blank = bytes.indexOf("\r\n\r\n");
    if (blank >= 0 && blank + 4 <= limit)
        return blank + 4;
    return blank >= 0 || bytes.size() >= limit ? -1 : 0;
}

namespace {

// RFC 9110's token characters: what a method and a field name are made of.
bool isToken(const QByteArray &text) {
    static const QByteArray extra = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

bool hasControl(const QByteArray &text) {
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    return false;
}

// A comma-separated field (Connection) naming `token`, in any case.
bool listHas(const QByteArray &value, const char *token) {
    for (const QByteArray &item : value.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool ParseRequestHead(const QByteArray &head, RequestHead *out) {
    QByteArray text = head;
    if (text.endsWith("\r\n\r\n"))
        text.chop(4);
    const QList<QByteArray> lines = text.split('\n');
    RequestHead h;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Every line but the last ends in CR LF; a lone LF or CR is not accepted.
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return false;
            line.chop(1);
        }
        if (line.contains('\r') || hasControl(line))
            return false;
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts.at(0)) || parts.at(1).isEmpty())
                return false;
            if (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0")
                return false;
            h.method = parts.at(0);
            h.target = parts.at(1);
            h.version = parts.at(2);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // No space before the colon, no folded continuation lines.
        if (colon <= 0 || !isToken(line.left(colon)))
            return false;
        h.fields.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    if (h.method.isEmpty())
        return false;
    *out = h;
    return true;
}

const QList<RemoteResource> &RemoteResources() {
    static const QList<RemoteResource> resources = {
        {"", QStringLiteral(":/remote/index.html"), "text/html; charset=utf-8"},
        {"remote.css", QStringLiteral(":/remote/remote.css"), "text/css; charset=utf-8"},
        {"remote.js", QStringLiteral(":/remote/remote.js"), "text/javascript; charset=utf-8"},
    };
    return resources;
}

RemoteRoute RouteRemoteRequest(const RequestHead &head, const QByteArray &token,
                               const QStringList &hosts, quint16 port) {
    RemoteRoute route;
    const auto refuse = [&route](const char *why) {
        route.kind = RemoteRoute::Kind::Refuse;
        route.reason = QLatin1String(why);
        return route;
    };
    if (head.method != "GET")
        return refuse("not a GET request");
    // The page sends no body; one announced is refused before any of it is read.
    const QByteArray length = head.value("content-length");
    if (head.count("transfer-encoding") > 0 || head.count("content-length") > 1 ||
        (!length.isEmpty() && length != "0"))
        return refuse("a request with a body");
    // A page that names another host is a rebinding attempt, whatever its token.
    if (head.count("host") != 1 || !HostAllowed(head.value("host"), hosts, port))
        return refuse("the Host header names another computer");
    QByteArray path = head.target;
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const QList<QByteArray> parts = path.split('/');
    // "/TOKEN" gives ["", TOKEN]; "/TOKEN/x" gives ["", TOKEN, x].
    if (parts.size() < 2 || parts.size() > 3 || !parts.at(0).isEmpty() ||
        !SameToken(parts.at(1), token))
        return refuse("no valid token in the address");
    route.keepAlive = head.version == "HTTP/1.1" && !listHas(head.value("connection"), "close");

    if (head.count("upgrade") > 0) {
        if (head.value("upgrade").compare("websocket", Qt::CaseInsensitive) != 0)
            return refuse("an upgrade to something other than a WebSocket");
        if (parts.size() != 3 || parts.at(2) != "ws")
            return refuse("a WebSocket at another address than the page's");
        if (head.count("origin") != 1 || !OriginAllowed(head.value("origin"), hosts, port))
            return refuse("a WebSocket from another site");
        const QByteArray key = head.value("sec-websocket-key");
        const auto decoded =
            QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
        if (head.version != "HTTP/1.1" || !listHas(head.value("connection"), "upgrade") ||
            head.value("sec-websocket-version") != "13" || head.count("sec-websocket-key") != 1 ||
            key.size() != 24 || !decoded || decoded.decoded.size() != 16)
            return refuse("not a WebSocket handshake");
        route.kind = RemoteRoute::Kind::WebSocket;
        route.key = key;
        return route;
    }
    if (parts.size() == 2) {
        // The address without its last slash: the page's own links need it.
        route.kind = RemoteRoute::Kind::Redirect;
        route.location = path + '/';
        return route;
    }
    const QList<RemoteResource> &resources = RemoteResources();
    for (qsizetype i = 0; i < resources.size(); ++i) {
        if (resources.at(i).name == parts.at(2)) {
            route.kind = RemoteRoute::Kind::Page;
            route.resource = int(i);
            return route;
        }
    }
    return refuse("no such file");
}

QByteArray WebSocketAccept(const QByteArray &key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

FrameCheck ReadClientFrameHeader(const QByteArray &bytes, quint64 maxPayload,
                                 ClientFrameHeader *out) {
    if (bytes.size() < 2)
        return FrameCheck::Incomplete;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    ClientFrameHeader h;
    h.fin = (b[0] & 0x80) != 0;
    h.opcode = b[0] & 0x0f;
    const bool control = (h.opcode & 0x8) != 0;
    // No extension was agreed on, so no reserved bit may be set.
    if ((b[0] & 0x70) != 0)
        return FrameCheck::Invalid;
    switch (h.opcode) {
    case WsOp::Continuation:
    case WsOp::Text:
    case WsOp::Binary:
    case WsOp::Close:
    case WsOp::Ping:
    case WsOp::Pong:
        break;
    default:
        return FrameCheck::Invalid;
    }
    if ((b[1] & 0x80) == 0)
        return FrameCheck::Invalid;
    const int shortLength = b[1] & 0x7f;
    if (control && (!h.fin || shortLength > 125))
        return FrameCheck::Invalid;
    h.size = 2;
    if (shortLength == 126) {
        if (bytes.size() < 4)
            return FrameCheck::Incomplete;
        h.length = qFromBigEndian<quint16>(b + 2);
        if (h.length < 126)
            return FrameCheck::Invalid;
        h.size = 4;
    } else if (shortLength == 127) {
        if (bytes.size() < 10)
            return FrameCheck::Incomplete;
        h.length = qFromBigEndian<quint64>(b + 2);
        if ((h.length >> 63) != 0 || h.length <= 0xffff)
            return FrameCheck::Invalid;
        h.size = 10;
    } else {
        h.length = quint64(shortLength);
    }
    if (h.length > maxPayload)
        return FrameCheck::TooLarge;
    if (bytes.size() < h.size + 4)
        return FrameCheck::Incomplete;
    for (int i = 0; i < 4; ++i)
        h.mask[i] = b[h.size + i];
    h.size += 4;
    *out = h;
    return FrameCheck::Ok;
}

void UnmaskPayload(QByteArray *payload, const uchar mask[4]) {
    char *data = payload->data();
    for (qsizetype i = 0; i < payload->size(); ++i)
        data[i] = char(uchar(data[i]) ^ mask[i % 4]);
}

QByteArray ServerFrame(int opcode, const QByteArray &payload) {
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(char(0x80 | (opcode & 0x0f)));
    const quint64 n = quint64(payload.size());
    if (n < 126) {
        frame.append(char(n));
    } else if (n <= 0xffff) {
        frame.append(char(126));
        uchar length[2];
        qToBigEndian<quint16>(quint16(n), length);
        frame.append(reinterpret_cast<const char *>(length), 2);
    } else {
        frame.append(char(127));
        uchar length[8];
        qToBigEndian<quint64>(n, length);
        frame.append(reinterpret_cast<const char *>(length), 8);
    }
    frame.append(payload);
    return frame;
}

QByteArray CloseFramePayload(quint16 code) {
    uchar bytes[2];
    qToBigEndian<quint16>(code, bytes);
    return QByteArray(reinterpret_cast<const char *>(bytes), 2);
}

QString RefusalLog::line(const QString &source, const QString &text, qint64 nowMs) {
    QString key = source;
    if (!sources_.contains(key) && sources_.size() >= kMaxSources) {
        for (auto it = sources_.begin(); it != sources_.end();)
            it = nowMs - it->saidAt >= kIntervalMs ? sources_.erase(it) : std::next(it);
        if (sources_.size() >= kMaxSources)
            key = QStringLiteral("other addresses");
    }
    auto it = sources_.find(key);
    int heldBack = 0;
    if (it == sources_.end()) {
        sources_.insert(key, Entry{nowMs, 0});
    } else {
        if (nowMs - it->saidAt < kIntervalMs) {
            ++it->heldBack;
            return {};
        }
        heldBack = it->heldBack;
        *it = Entry{nowMs, 0};
    }
    if (heldBack == 0)
        return text;
    return text + QStringLiteral(" (and %1 more from there since the last line)").arg(heldBack);
}
