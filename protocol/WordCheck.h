#pragma once

#include <QString>

// The generator's longest command word is a fraction of this; longer text is never a command.
constexpr int kMaxWordLength = 64;

// Why `word` cannot go on the wire as one command word; empty when it can. A word built from a
// file, a list cell or typed text must not carry a line end or other control character (it
// would split into commands nobody chose), a character the 8-bit line cannot carry, or more
// than kMaxWordLength characters. The empty word is allowed: it is a bare carriage return.
QString WordFault(const QString &word);
