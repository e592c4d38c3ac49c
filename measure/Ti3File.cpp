#include "measure/Ti3File.h"

#include <limits>

namespace {
// Whitespace-separated tokens, a quoted string being one token without its quotes.
bool tokens(const QString &line, QStringList *out) {
    out->clear();
    int i = 0;
    while (i < line.size()) {
        if (line.at(i).isSpace()) {
            ++i;
            continue;
        }
        if (line.at(i) == QLatin1Char('"')) {
            const int end = line.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            *out << line.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        int end = i;
        while (end < line.size() && !line.at(end).isSpace())
            ++end;
        *out << line.mid(i, end - i);
        i = end;
    }
    return true;
}
} // namespace

double Ti3Table::number(int row, const QString &field) const {
    const int column = fields.indexOf(field);
    if (row < 0 || row >= rows.size() || column < 0)
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double v = rows.at(row).at(column).toDouble(&ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

Ti3Table ParseTi3(const QByteArray &data) {
    Ti3Table out;
    enum class Part { Header, Format, Data, Done } part = Part::Header;
    int declaredFields = -1;
    int declaredSets = -1;
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    const auto fail = [&out](int line, const QString &why) {
        Ti3Table failed;
        failed.error = QStringLiteral("line %1: %2").arg(line).arg(why);
        out = failed;
        return out;
    };
    for (int i = 0; i < lines.size(); ++i) {
        QStringList t;
        if (!tokens(lines.at(i), &t))
            return fail(i + 1, QStringLiteral("an unclosed quote"));
        if (t.isEmpty() || t.constFirst().startsWith(QLatin1Char('#')))
            continue;
        const QString &head = t.constFirst();
        switch (part) {
        case Part::Header:
            if (out.type.isEmpty()) {
                out.type = head;
            } else if (head == QLatin1String("BEGIN_DATA_FORMAT")) {
                part = Part::Format;
            } else if (head == QLatin1String("BEGIN_DATA")) {
                if (out.fields.isEmpty())
                    return fail(i + 1, QStringLiteral("data before its format"));
                part = Part::Data;
            } else if (head == QLatin1String("NUMBER_OF_FIELDS") ||
                       head == QLatin1String("NUMBER_OF_SETS")) {
                bool ok = false;
                const int n = t.value(1).toInt(&ok);
                if (t.size() != 2 || !ok || n < 0)
                    return fail(i + 1, QStringLiteral("%1 is not a count").arg(head));
                (head == QLatin1String("NUMBER_OF_FIELDS") ? declaredFields : declaredSets) = n;
            } else if (head != QLatin1String("KEYWORD")) {
                // A keyword's declaration names it; the line after gives its value.
                if (t.size() != 2)
                    return fail(i + 1,
                                QStringLiteral("%1 has %2 values").arg(head).arg(t.size() - 1));
                out.keywords.insert(head, t.at(1));
            }
            break;
        case Part::Format:
            if (head == QLatin1String("END_DATA_FORMAT")) {
                part = Part::Header;
                if (declaredFields >= 0 && declaredFields != out.fields.size())
                    return fail(i + 1, QStringLiteral("%1 fields, NUMBER_OF_FIELDS says %2")
                                           .arg(out.fields.size())
                                           .arg(declaredFields));
            } else {
                out.fields << t;
            }
            break;
        case Part::Data:
            if (head == QLatin1String("END_DATA")) {
                part = Part::Done;
                if (declaredSets >= 0 && declaredSets != out.rows.size())
                    return fail(i + 1, QStringLiteral("%1 sets, NUMBER_OF_SETS says %2")
                                           .arg(out.rows.size())
                                           .arg(declaredSets));
            } else if (t.size() != out.fields.size()) {
                return fail(i + 1, QStringLiteral("%1 values, the format has %2 fields")
                                       .arg(t.size())
                                       .arg(out.fields.size()));
            } else {
                out.rows << t;
            }
            break;
        case Part::Done:
            return fail(i + 1, QStringLiteral("\"%1\" after END_DATA").arg(head));
        }
    }
    if (out.type.isEmpty())
        return fail(lines.size(), QStringLiteral("empty"));
    if (part != Part::Done)
        return fail(lines.size(), QStringLiteral("no END_DATA"));
    out.ok = true;
    return out;
}
