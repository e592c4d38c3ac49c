#include "protocol/WordCheck.h"

QString WordFault(const QString &word) {
    if (word.size() > kMaxWordLength)
        return QStringLiteral("it is %1 characters long; a command word has at most %2")
            .arg(word.size())
            .arg(kMaxWordLength);
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word.at(i).unicode();
        if (c < 0x20 || c == 0x7F)
            return QStringLiteral("it holds the control character 0x%1 at position %2")
                .arg(uint(c), 2, 16, QLatin1Char('0'))
                .arg(i + 1);
        if (c > 0xFF)
            return QStringLiteral("it holds the character \"%1\" at position %2, which the "
                                  "serial line cannot carry")
                .arg(word.at(i))
                .arg(i + 1);
    }
    return {};
}

QString ShownText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString EscapeBytes(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size() + 8);
    for (char ch : bytes) {
        const uchar c = uchar(ch);
        switch (c) {
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            if (c < 0x20 || c >= 0x7f)
                out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
            else
                out += QLatin1Char(char(c));
        }
    }
    return out;
}
