#include "calibration/ArgyllRules.h"

#include <cmath>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// At most this much of a refused reply is quoted: a server may send anything.
constexpr int kQuoted = 40;

QString quoted(const QByteArray &body) {
    QString text;
    for (const char c : body.left(kQuoted)) {
        const uchar u = uchar(c);
        if (c == '\r')
            text += QStringLiteral("\\r");
        else if (c == '\n')
            text += QStringLiteral("\\n");
        else if (u < 0x20 || u >= 0x7f)
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    if (body.size() > kQuoted)
        text += QStringLiteral("...");
    return text;
}

} // namespace

ArgyllColour ParseArgyllReply(const QByteArray &body) {
    ArgyllColour colour;
    QByteArray text = body;
    if (text.startsWith("\r\n"))
        text.remove(0, 2);
    if (text.size() != 7 || text.at(0) != '#') {
        colour.error = body.isEmpty() ? QStringLiteral("an empty reply, not #RRGGBB")
                                      : QStringLiteral("\"%1\" is not #RRGGBB").arg(quoted(body));
        return colour;
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(text.at(1 + 2 * i)), low = hexDigit(text.at(2 + 2 * i));
        if (high < 0 || low < 0) {
            colour.error = QStringLiteral("\"%1\" is not #RRGGBB").arg(quoted(body));
            return colour;
        }
        channels[i] = high * 16 + low;
    }
    colour.red = channels[0];
    colour.green = channels[1];
    colour.blue = channels[2];
    colour.ok = true;
    return colour;
}

QString ArgyllColourText(const ArgyllColour &colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour.red, 2, 16, QLatin1Char('0'))
        .arg(colour.green, 2, 16, QLatin1Char('0'))
        .arg(colour.blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString BrowserColourText(const ArgyllColour &colour) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red).arg(colour.green).arg(colour.blue);
}

QUrl ArgyllPollUrl(const QString &host, quint16 port, const QString &shown, double random) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/ajax/messages"));
    // The query is one text, not key=value pairs: spaces and parentheses as a browser sends them.
    url.setQuery(shown + QLatin1Char(' ') + QString::number(random, 'g', 16), QUrl::DecodedMode);
    return url;
}

ResolvePatch ArgyllPatch(const ArgyllColour &colour, double windowPercent) {
    ResolvePatch patch;
    patch.color = {double(colour.red), double(colour.green), double(colour.blue), 8};
    if (windowPercent > 0 && windowPercent < 100) {
        const double side = std::sqrt(windowPercent / 100.0);
        patch.cx = patch.cy = side;
        patch.x = patch.y = (1.0 - side) / 2;
    }
    return patch;
}

QString ArgyllOversizeText() {
    return QStringLiteral("a reply of more than %1 bytes, where a colour takes 7 (#RRGGBB): not "
                          "read on")
        .arg(kArgyllReplyLimit);
}

QString ArgyllSlowReplyText(int ms) {
    return QStringLiteral("a reply still arriving %1 s after it began: given up")
        .arg(QString::number(ms / 1000.0, 'g', 3));
}

QString ArgyllRedirectText(int status, const QUrl &target, const QString &host, quint16 port) {
    // The query and anything after the address say little and may be long.
    QString where = target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery |
                                    QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (where.size() > 80)
        where = where.left(80) + QStringLiteral("...");
    if (where.isEmpty())
        where = QStringLiteral("nowhere");
    return QStringLiteral("HTTP %1 redirects to %2: not followed, the link talks only to %3:%4")
        .arg(QString::number(status), where, host, QString::number(port));
}

EightBitLevels ArgyllLevelsFor(bool rangeKnown, HdmiRange range) {
    return rangeKnown && range == HdmiRange::Standard ? EightBitLevels::Video
                                                      : EightBitLevels::Full;
}

QString ArgyllLevelsAdvice(EightBitLevels levels, bool chosen, bool rangeKnown, HdmiRange range) {
    const bool video = levels == EightBitLevels::Video;
    const QString what = video ? QStringLiteral("video levels (16-235 as 64-940)")
                               : QStringLiteral("full levels (0-255 as 0-1023)");
    QString why;
    if (chosen)
        why = QStringLiteral(", as chosen");
    else if (!rangeKnown)
        why = QStringLiteral(", ArgyllCMS's default, as the generator's HDMI range is not known");
    else
        why = range == HdmiRange::Standard
                  ? QStringLiteral(" to match the generator's Standard HDMI range")
                  : QStringLiteral(" to match the generator's Full HDMI range");
    const QString how = video ? QStringLiteral("run ArgyllCMS with -E (video levels), e.g. "
                                               "dispcal -dweb -E")
                              : QStringLiteral("run ArgyllCMS without -E");
    return what + why + QStringLiteral(": ") + how;
}
