#include "app/HistoryListView.h"
#include "history/HistoryListModel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

HistoryListModel *HistoryModel(const QAbstractItemView *list) {
    auto *model = qobject_cast<HistoryListModel *>(list->model());
    Q_ASSERT(model);
    return model;
}

int HistoryRowCount(const QAbstractItemView *list) {
    return HistoryModel(list)->rowCount();
}

HistoryRow HistoryRowAt(const QAbstractItemView *list, int index) {
    return HistoryModel(list)->row(index);
}

QList<HistoryRow> HistoryRows(const QAbstractItemView *list) {
    return HistoryModel(list)->table().rows();
}

const HistoryTable &HistoryRowTable(const QAbstractItemView *list) {
    return HistoryModel(list)->table();
}

void AppendHistoryRow(QAbstractItemView *list, const HistoryRow &row) {
    HistoryModel(list)->append(row);
}

void AppendHistoryRows(QAbstractItemView *list, const QList<HistoryRow> &rows) {
    HistoryModel(list)->append(HistoryTable::fromRows(rows));
}

void AppendHistoryRows(QAbstractItemView *list, const HistoryTable &rows) {
    HistoryModel(list)->append(rows);
}

void ReplaceHistoryRows(QAbstractItemView *list, HistoryTable rows) {
    HistoryModel(list)->replaceAll(std::move(rows));
    SelectHistoryRow(list, -1);
}

void RemoveHistoryRow(QAbstractItemView *list, int index) {
    HistoryModel(list)->remove(index);
}

void MoveHistoryRow(QAbstractItemView *list, int from, int to) {
    HistoryModel(list)->move(from, to);
}

void ClearHistoryRows(QAbstractItemView *list) {
    HistoryModel(list)->clear();
    SelectHistoryRow(list, -1);
}

int SelectedHistoryIndex(const QAbstractItemView *list) {
    const QItemSelectionModel *selection = list->selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void SelectHistoryRow(QAbstractItemView *list, int index) {
    QItemSelectionModel *selection = list->selectionModel();
    const QModelIndex row = list->model()->index(index, 0);
    if (!row.isValid()) {
        selection->clearSelection();
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    selection->setCurrentIndex(row,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
