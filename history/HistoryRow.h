#pragma once

#include "protocol/HistoryLine.h"

#include <QList>

class QTreeWidget;

// The history list box, addressed by row index as the rest of the program sees it.
int HistoryRowCount(const QTreeWidget *list);
HistoryRow HistoryRowAt(const QTreeWidget *list, int index); // empty row when out of range
// Every row, first to last, in the list's current order.
QList<HistoryRow> HistoryRows(const QTreeWidget *list);
// Appends at the end (levels centred, no drop target inside a row); does not select.
void AppendHistoryRow(QTreeWidget *list, const HistoryRow &row);
// The same for many rows at once, in their order: one insertion, one repaint.
void AppendHistoryRows(QTreeWidget *list, const QList<HistoryRow> &rows);
void RemoveHistoryRow(QTreeWidget *list, int index);
// Moves row `from` to position `to` (both in range), as a drag in the list would.
void MoveHistoryRow(QTreeWidget *list, int from, int to);
void ClearHistoryRows(QTreeWidget *list);
// -1 when no row is selected.
int SelectedHistoryIndex(const QTreeWidget *list);
// Selects row `index`; -1 (or any index out of range) leaves no row selected.
void SelectHistoryRow(QTreeWidget *list, int index);
