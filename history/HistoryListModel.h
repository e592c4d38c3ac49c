#pragma once

#include "protocol/HistoryTable.h"

#include <QAbstractTableModel>
#include <QHash>

// The history list as an item model: flat, five columns, rows that cannot be edited, reordered
// by dragging within the list only. A drop moves the dragged row itself (persistent indexes,
// and with them the selection, follow it); rows never travel to another model or program.
class HistoryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryListModel(QObject *parent = nullptr);

    const HistoryTable &table() const { return table_; }
    QString cell(int row, int column) const { return table_.cell(row, column); }
    HistoryRow row(int row) const { return table_.row(row); }

    void append(const HistoryRow &row);
    // All rows at once: one insertion for the view, however many rows.
    void append(const HistoryTable &rows);
    void insert(int at, const HistoryRow &row);
    void remove(int at);
    // Moves row `from` so that it ends at position `to`; both in range.
    void move(int from, int to);
    void clear();
    // One reset for a whole file.
    void replaceAll(HistoryTable rows);

    // Alignment of a column's cells (none by default).
    void setColumnAlignment(int column, Qt::Alignment alignment);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    // Dropped on a row, the rows land after it: the list stays flat.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                  const QModelIndex &destinationParent, int destinationChild) override;

private:
    QList<int> draggedRows(const QMimeData *data) const;
    bool moveOne(int from, int before);

    HistoryTable table_;
    Qt::Alignment alignment_[HistoryRow::CellCount] = {};
    QHash<int, QVariant> headers_[HistoryRow::CellCount];
};
