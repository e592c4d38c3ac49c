#pragma once

#include <QByteArray>
#include <QString>

// The generator's longest command word is a fraction of this; longer text is never a command.
constexpr int kMaxWordLength = 64;

// Why `word` cannot go on the wire as one command word; empty when it can. A word built from a
// file, a list cell or typed text must not carry a line end or other control character (it
// would split into commands nobody chose), a character the 8-bit line cannot carry, or more
// than kMaxWordLength characters. The empty word is allowed: it is a bare carriage return.
QString WordFault(const QString &word);

// Text from a file, a name, a command line or a device, made fit for a message: control
// characters (below 0x20, 0x7F and 0x80 to 0x9F) are written as "\xNN", so a name holding ESC or
// BEL cannot drive the user's terminal and a line end cannot fake a line of its own.
QString ShownText(const QString &text);

// Control characters, backslashes and bytes outside printable ASCII as escapes ("\r\n", "\x1b"),
// so a reply reads on one line and nothing the device sends can disturb a table or a file.
QString EscapeBytes(const QByteArray &bytes);
