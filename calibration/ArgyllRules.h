#pragma once

#include "calibration/ResolveRules.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// The rules of ArgyllCMS's web display, without sockets or timing. The calibration program serves
// a page whose script asks GET /ajax/messages?<the colour it shows now> <a random number> again
// and again; the answer is the colour to show next as "#RRGGBB", sometimes after a CR LF. The
// reported colour is how the program knows the patch is on screen.

struct ArgyllColour {
    bool ok = false;
    int red = 0, green = 0, blue = 0;
    QString error; // why the reply was refused, when !ok
};

// "#RRGGBB", optionally after one CR LF, and nothing else.
ArgyllColour ParseArgyllReply(const QByteArray &body);

// "#RRGGBB" in capitals, as the program writes it.
QString ArgyllColourText(const ArgyllColour &colour);

// The colour as a browser reports its background: "rgb(R, G, B)".
QString BrowserColourText(const ArgyllColour &colour);

// The next poll: the colour the display shows (empty before the first patch) and a random number
// that keeps caches out of the way.
QUrl ArgyllPollUrl(const QString &host, quint16 port, const QString &shown, double random);

// The most of one reply the link reads: a colour takes 7 bytes, 9 with the CR LF before it. More
// is not the calibration program's answer, and is not read on.
constexpr qint64 kArgyllReplyLimit = 512;

// Why a reply was given up, for the user: longer than kArgyllReplyLimit; still arriving `ms`
// after it began; a redirection (`status`) to `target`, which the link does not follow because
// the calibration program is the one host the user named (`host`:`port`).
QString ArgyllOversizeText();
QString ArgyllSlowReplyText(int ms);
QString ArgyllRedirectText(int status, const QUrl &target, const QString &host, quint16 port);

// The levels ArgyllCMS's colours are read with unless the user chose: video levels (ArgyllCMS run
// with -E) for a generator in the Standard HDMI range, full levels (its default) for the Full
// range or when the range is not known.
EightBitLevels ArgyllLevelsFor(bool rangeKnown, HdmiRange range);

// Said once as the link starts: the levels, why they are those, and how to run ArgyllCMS for them.
// `chosen`: the user chose the levels; otherwise they follow the range as ArgyllLevelsFor says.
QString ArgyllLevelsAdvice(EightBitLevels levels, bool chosen, bool rangeKnown, HdmiRange range);

// The patch for a colour: the whole screen (the page is a full-screen colour), or a centred
// window of `windowPercent` of the screen area for displays whose brightness depends on the
// picture. 8-bit levels.
ResolvePatch ArgyllPatch(const ArgyllColour &colour, double windowPercent);
