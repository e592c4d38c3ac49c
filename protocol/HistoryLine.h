#pragma once

#include <QString>
#include <QTypeInfo>
#include <array>

// One row of the history list: pattern key, gray, red, green, blue.
struct HistoryRow {
    static constexpr int CellCount = 5;
    std::array<QString, CellCount> cells;

    HistoryRow() = default;
    explicit HistoryRow(const QString &key, const QString &gray = {}, const QString &red = {},
                        const QString &green = {}, const QString &blue = {})
        : cells{key, gray, red, green, blue} {}

    const QString &key() const { return cells[0]; }
    bool operator==(const HistoryRow &other) const { return cells == other.cells; }
    bool operator!=(const HistoryRow &other) const { return !(*this == other); }
};
// Five QStrings move as bytes: lists of 200 000 rows grow without copying each cell.
Q_DECLARE_TYPEINFO(HistoryRow, Q_RELOCATABLE_TYPE);

// The line form used by the history file and the preferences file: always five fields, four
// commas, nothing quoted.
QString HistoryLine(const HistoryRow &row);
// Missing fields read as empty cells, fields after the fifth are dropped; text is kept as is.
HistoryRow ParseHistoryLine(const QString &line);
