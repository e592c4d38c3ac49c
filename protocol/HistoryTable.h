#pragma once

#include "protocol/HistoryLine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

// Rows of five text cells, packed: a row is one record in a shared byte buffer, and the list of
// rows is one 32-bit offset per row. A row read from a file costs its bytes plus a few more,
// against some 150 bytes for five separate strings, and no allocation of its own.
//
// A record is a kind byte, the five cell lengths in bytes (7 bits a byte, high bit = more) and
// the cells' bytes. Cells that fit in Latin-1 (every row of a file) are stored one byte per
// character; any other row as UTF-16, so whatever a cell holds comes back unchanged.
//
// A history repeats itself (the same patterns sent again and again), so a new row whose record
// equals one of the recently written ones shares that record instead of adding its own.
class HistoryTable {
public:
    int size() const { return int(offsets_.size()); }
    bool isEmpty() const { return offsets_.empty(); }

    // An empty string or row when out of range.
    QString cell(int row, int column) const;
    HistoryRow row(int row) const;
    QList<HistoryRow> rows() const;

    void append(const HistoryRow &row);
    void append(const HistoryTable &other);
    // Cells given as Latin-1 bytes; cells beyond `count` are empty.
    void appendLatin1(const char *const *cells, const qsizetype *lengths, int count);
    void insert(int at, const HistoryRow &row);
    void remove(int at, int count = 1);
    // Moves row `from` so that it ends at position `to` (both in range).
    void move(int from, int to);
    void clear();
    void reserve(int rows, qsizetype bytes);
    // Gives back what a reservation or deleted rows left unused.
    void squeeze();

    // The history line of a row as Latin-1 bytes, as a history file holds it; characters
    // beyond Latin-1 become '?'. Appended to `out`.
    void appendLineLatin1(int row, QByteArray *out) const;

    bool operator==(const HistoryTable &other) const;
    bool operator!=(const HistoryTable &other) const { return !(*this == other); }

    static HistoryTable fromRows(const QList<HistoryRow> &rows);

private:
    struct Cells {
        bool wide = false;
        const char *data[HistoryRow::CellCount] = {};
        qsizetype bytes[HistoryRow::CellCount] = {};
    };
    Cells decode(int row) const;
    quint32 appendRecord(const HistoryRow &row);
    quint32 beginRecord(qsizetype maxBytes);
    quint32 finishRecord(qsizetype start);
    qsizetype recordBytes(quint32 offset) const;
    void compactIfWasteful();

    QByteArray text_;
    std::vector<quint32> offsets_;
    // Bytes of records no row refers to any more; a record shared by several rows counts once
    // for each deleted row, so this may run ahead of the truth, which only packs sooner.
    qsizetype unused_ = 0;
    // Offset + 1 of a recently written record per hash slot; 0 for none.
    std::vector<quint32> recent_;
};
