#include "protocol/HistoryLine.h"

#include <QStringList>

QString HistoryLine(const HistoryRow &row) {
    QStringList fields;
    for (const QString &cell : row.cells)
        fields << cell;
    return fields.join(QLatin1Char(','));
}

HistoryRow ParseHistoryLine(const QString &line) {
    HistoryRow row;
    if (line.isEmpty())
        return row;
    const QStringList fields = line.split(QLatin1Char(','));
    for (int k = 0; k < HistoryRow::CellCount && k < fields.size(); ++k)
        row.cells[size_t(k)] = fields.at(k);
    return row;
}
