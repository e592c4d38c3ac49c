// The history list's controls: each handler hands its part to the history store, and the list
// view and the labels follow the store.
#include "app/HistoryListView.h"
#include "app/Window1.h"
#include "history/HistoryStore.h"
#include "model/ControlModel.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/WordCheck.h"
#include "session/GeneratorSession.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTreeView>

namespace {
const QString kTextFileType = QStringLiteral("Text (*.txt)");
} // namespace

void Window1::setUpHistory() {
    // The view's selection and the store's selected row are one: a click selects in the store,
    // a replay stepping (or the web remote) selects in the view.
    connect(User_LB->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { history_->setSelectedRow(SelectedHistoryIndex(User_LB)); });
    connect(history_, &HistoryStore::selectedRowChanged, this, [this](int row) {
        if (SelectedHistoryIndex(User_LB) != row)
            SelectHistoryRow(User_LB, row);
    });
    connect(history_, &HistoryStore::replayRefused, this,
            [this](const QString &message) { dialogs().messageBox(this, message); });
    // A replay's words go through the model, so the reply area shows each reply.
    history_->setSender([this](const QString &word) { return model_->send(word); });
    connect(history_, &HistoryStore::rowReplayed, this,
            [this](const QString &groupText, const QString &patternText) {
                model_->setPatternLabels(groupText, patternText);
                UpdateWindowsBorderStatus();
            });
    setUpPrefs();
}

void Window1::User_LB_Open() {
    for (int k = 1; k < HistoryRow::CellCount; ++k)
        history_->model()->setColumnAlignment(k, Qt::AlignCenter);
}

void Window1::AddPattern2List(const QString &name) {
    if (model_->recordAll())
        history_->record(HistoryRow(name));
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
    history_->deleteSelected();
}

void Window1::MoveHistoryRow(int delta) {
    history_->moveSelected(delta);
}

void Window1::DeleteAll_PB_Action() {
    Dialogs::MessageDialog dialog;
    dialog.icon = Dialogs::Icon::Caution;
    dialog.message = QStringLiteral("Are you sure you want to delete the entire history list?");
    dialog.actionCaption = QStringLiteral("Delete All");
    dialog.cancelButton = true;
    if (dialogs().messageDialog(this, dialog) != Dialogs::Answer::Action)
        return;
    history_->deleteAll();
}

void Window1::SendListCommand() {
    history_->sendSelected();
}

void Window1::Send_PB_Action() {
    SendListCommand();
}

void Window1::SendNext_PB_Action() {
    history_->sendNext();
}

void Window1::SendPrev_PB_Action() {
    history_->sendPrevious();
}

void Window1::Save_History_Action() {
    const QString path = dialogs().saveFile(this, QStringLiteral("History.txt"), kTextFileType);
    if (path.isEmpty())
        return;
    const QString failure = history_->saveFile(path);
    if (!failure.isEmpty())
        dialogs().messageBox(this, QStringLiteral("The history file could not be saved:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
}

void Window1::Load_History_Action() {
    const QString path = dialogs().openFile(this, kTextFileType);
    if (path.isEmpty())
        return;
    // Read before asking: a file that cannot be read must not cost the user the current list.
    // A large file shows progress and may be cancelled; the list is untouched until the end.
    HistoryTable rows;
    auto progress = dialogs().progress(
        this, QStringLiteral("Reading %1").arg(ShownText(QDir::toNativeSeparators(path))));
    const QString failure = ReadHistoryFile(path, &rows, [&](qint64 done, qint64 total) {
        progress->setValue(done, total);
        return !progress->wasCancelled();
    });
    const bool cancelled = progress->wasCancelled();
    progress.reset();
    if (cancelled)
        return;
    if (!failure.isEmpty()) {
        dialogs().messageBox(this, QStringLiteral("The history file could not be read:\n%1\n%2")
                                       .arg(ShownText(QDir::toNativeSeparators(path)), failure));
        return;
    }
    Dialogs::MessageDialog question;
    question.icon = Dialogs::Icon::Caution;
    question.message = QStringLiteral("Do you want to append the saved history to your current "
                                      "history list, or replace the current history list");
    question.actionCaption = QStringLiteral("Append");
    question.alternateCaption = QStringLiteral("Replace");
    question.cancelButton = false;
    if (dialogs().messageDialog(this, question) == Dialogs::Answer::Alternate)
        history_->replace(std::move(rows));
    else
        history_->append(rows);
}
