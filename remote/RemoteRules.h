#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The web remote's rules without sockets or windows: the address to listen on, the token, the
// origins a page may come from, and the commands a page may give.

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
