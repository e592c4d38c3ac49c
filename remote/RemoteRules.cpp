#include "remote/RemoteRules.h"

#include "protocol/ReplyRules.h"
#include "protocol/WordCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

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
    static const QStringList arrays = {
        QStringLiteral("Color75"),      QStringLiteral("Color100"),
        QStringLiteral("Special"),      QStringLiteral("PLUGE"),
        QStringLiteral("Grayscale10"),  QStringLiteral("Grayscale100"),
        QStringLiteral("Grayscale109"), QStringLiteral("Grayfield"),
        QStringLiteral("Output"),       QStringLiteral("DeepColor"),
        QStringLiteral("F5994"),        QStringLiteral("F60"),
        QStringLiteral("F50"),          QStringLiteral("F3DFP"),
        QStringLiteral("F3DSSH"),       QStringLiteral("F3DTB"),
        QStringLiteral("Channels"),     QStringLiteral("Gray2Color"),
        QStringLiteral("WSize"),        QStringLiteral("CBSize"),
        QStringLiteral("GS_PLUGE"),
    };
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
    if (d != double(qint64(d)) || d < low || d > high)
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
    } else {
        return refuse(QStringLiteral("unknown command"));
    }
    *command = c;
    return true;
}
