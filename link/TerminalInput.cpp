#include "link/TerminalInput.h"

#include "protocol/WordCheck.h"

#include <QRegularExpression>

QStringList TerminalCommands(const QString &text) {
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    const QStringList lines = text.split(lineEnd);
    if (lines.size() == 1)
        return lines;
    QStringList commands;
    for (const QString &line : lines)
        if (!line.isEmpty())
            commands << line;
    if (commands.isEmpty())
        commands << QString();
    return commands;
}

QString TerminalCommandsFault(const QStringList &commands) {
    for (int i = 0; i < commands.size(); ++i) {
        const QString fault = WordFault(commands.at(i));
        if (fault.isEmpty())
            continue;
        if (commands.size() == 1)
            return QStringLiteral("Nothing was sent: %1.").arg(fault);
        return QStringLiteral("Nothing was sent: line %1 of %2 (\"%3\") cannot be sent: %4.")
            .arg(i + 1)
            .arg(commands.size())
            .arg(ShownText(commands.at(i).left(kMaxWordLength)), fault);
    }
    return {};
}
