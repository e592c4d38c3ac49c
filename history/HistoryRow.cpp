#include "history/HistoryRow.h"

#include <QStringList>
#include <QTreeWidget>

int HistoryRowCount(const QTreeWidget *list) {
    return list->topLevelItemCount();
}

HistoryRow HistoryRowAt(const QTreeWidget *list, int index) {
    HistoryRow row;
    const QTreeWidgetItem *item = list->topLevelItem(index);
    if (!item)
        return row;
    for (int k = 0; k < HistoryRow::CellCount; ++k)
        row.cells[size_t(k)] = item->text(k);
    return row;
}

namespace {
QTreeWidgetItem *makeRowItem(const HistoryRow &row) {
    auto *item = new QTreeWidgetItem;
    for (int k = 0; k < HistoryRow::CellCount; ++k) {
        item->setText(k, row.cells[size_t(k)]);
        if (k > 0)
            item->setTextAlignment(k, Qt::AlignCenter);
    }
    // A row that accepted drops would swallow the dragged row as a child.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                   Qt::ItemNeverHasChildren);
    return item;
}
} // namespace

void AppendHistoryRow(QTreeWidget *list, const HistoryRow &row) {
    list->addTopLevelItem(makeRowItem(row));
}

void AppendHistoryRows(QTreeWidget *list, const QList<HistoryRow> &rows) {
    if (rows.isEmpty())
        return;
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const HistoryRow &row : rows)
        items.append(makeRowItem(row));
    // One insertion instead of one per row, and no repaint until all are in: a file of
    // 200 000 rows would otherwise hold the window for over a second.
    const bool updates = list->updatesEnabled();
    list->setUpdatesEnabled(false);
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(updates);
}

void RemoveHistoryRow(QTreeWidget *list, int index) {
    delete list->takeTopLevelItem(index);
}

void MoveHistoryRow(QTreeWidget *list, int from, int to) {
    QTreeWidgetItem *item = list->takeTopLevelItem(from);
    if (item)
        list->insertTopLevelItem(to, item);
}

void ClearHistoryRows(QTreeWidget *list) {
    list->clearSelection();
    list->setCurrentItem(nullptr);
    list->clear();
}

int SelectedHistoryIndex(const QTreeWidget *list) {
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return -1;
    return list->indexOfTopLevelItem(selected.first());
}

void SelectHistoryRow(QTreeWidget *list, int index) {
    QTreeWidgetItem *item = list->topLevelItem(index);
    if (!item) {
        list->clearSelection();
        list->setCurrentItem(nullptr);
        return;
    }
    list->setCurrentItem(item);
    item->setSelected(true);
}

QList<HistoryRow> HistoryRows(const QTreeWidget *list) {
    QList<HistoryRow> rows;
    const int count = HistoryRowCount(list);
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(HistoryRowAt(list, i));
    return rows;
}
