// The history list: recording of catalogue patterns, the recording mode and the delete commands.
#include "app/Window1.h"
#include "history/HistoryListModel.h"
#include "history/HistoryRow.h"
#include "model/ControlModel.h"

#include <QLabel>
#include <QTreeView>

void Window1::User_LB_Open() {
    for (int k = 1; k < HistoryRow::CellCount; ++k)
        HistoryModel(User_LB)->setColumnAlignment(k, Qt::AlignCenter);
}

void Window1::AddPattern2List(const QString &name) {
    if (model_->recordAll()) {
        AppendHistoryRow(User_LB, HistoryRow(name));
        SelectHistoryRow(User_LB, HistoryRowCount(User_LB) - 1);
    }
    UpdateWindowsBorderStatus();
}

void Window1::RecordUser_PB_Action() {
    model_->setRecordAll(false);
}

void Window1::RecordAll_PB_Action() {
    model_->setRecordAll(true);
}

bool Window1::RecordAll() const {
    return model_->recordAll();
}

void Window1::Delete_PB_Action() {
    const int i = SelectedHistoryIndex(User_LB);
    if (i < 0)
        return;
    RemoveHistoryRow(User_LB, i);
    const int last = HistoryRowCount(User_LB) - 1;
    SelectHistoryRow(User_LB, i <= last ? i : last);
}

void Window1::MoveHistoryRow(int delta) {
    const int from = SelectedHistoryIndex(User_LB);
    const int to = from + delta;
    if (from < 0 || to < 0 || to >= HistoryRowCount(User_LB))
        return;
    ::MoveHistoryRow(User_LB, from, to);
    SelectHistoryRow(User_LB, to);
}

void Window1::DeleteAll_PB_Action() {
    Dialogs::MessageDialog dialog;
    dialog.icon = Dialogs::Icon::Caution;
    dialog.message = QStringLiteral("Are you sure you want to delete the entire history list?");
    dialog.actionCaption = QStringLiteral("Delete All");
    dialog.cancelButton = true;
    if (dialogs().messageDialog(this, dialog) != Dialogs::Answer::Action)
        return;
    ClearHistoryRows(User_LB);
}
