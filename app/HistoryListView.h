#pragma once

#include "app/AccessibilityRules.h"
#include "protocol/HistoryLine.h"
#include "protocol/HistoryTable.h"

#include <QDropEvent>
#include <QList>
// The window's list is a QTreeView; with its definition here every caller may pass it as is.
#include <QTreeView>

class HistoryListModel;

// The history list's view. Its model moves a dropped row itself, so that the selection stays on
// the row; the drag then must not end as a move, or the view would ask the model to remove the
// "source" row, which by now is another one.
class HistoryListView : public FocusHonestView<QTreeView> {
public:
    using FocusHonestView<QTreeView>::FocusHonestView;

protected:
    void dropEvent(QDropEvent *event) override {
        FocusHonestView<QTreeView>::dropEvent(event);
        if (event->isAccepted() && event->source() == this && event->dropAction() == Qt::MoveAction)
            event->setDropAction(Qt::CopyAction);
    }
};

// A view of a history list, addressed by row index as the rest of the program sees it. The view
// shows a HistoryListModel; these act on that model and the view's selection.
HistoryListModel *HistoryModel(const QAbstractItemView *list);
int HistoryRowCount(const QAbstractItemView *list);
HistoryRow HistoryRowAt(const QAbstractItemView *list, int index); // empty row when out of range
// Every row, first to last, in the list's current order.
QList<HistoryRow> HistoryRows(const QAbstractItemView *list);
const HistoryTable &HistoryRowTable(const QAbstractItemView *list);
// Appends at the end; does not select.
void AppendHistoryRow(QAbstractItemView *list, const HistoryRow &row);
// The same for many rows at once, in their order: one insertion, one repaint.
void AppendHistoryRows(QAbstractItemView *list, const QList<HistoryRow> &rows);
void AppendHistoryRows(QAbstractItemView *list, const HistoryTable &rows);
// The list becomes `rows`, with no row selected.
void ReplaceHistoryRows(QAbstractItemView *list, HistoryTable rows);
void RemoveHistoryRow(QAbstractItemView *list, int index);
// Moves row `from` to position `to` (both in range), as a drag in the list would.
void MoveHistoryRow(QAbstractItemView *list, int from, int to);
void ClearHistoryRows(QAbstractItemView *list);
// -1 when no row is selected.
int SelectedHistoryIndex(const QAbstractItemView *list);
// Selects row `index`; -1 (or any index out of range) leaves no row selected.
void SelectHistoryRow(QAbstractItemView *list, int index);
