#include "history/HistoryStore.h"

#include "protocol/Catalogue.h"
#include "protocol/HistoryFileIO.h"
#include "protocol/ReplayPlan.h"
#include "session/CommandChannel.h"
#include "session/GeneratorSession.h"

#include <QScopedValueRollback>

#include <utility>

HistoryStore::HistoryStore(GeneratorSession &session, QObject *parent)
    : QObject(parent), session_(session), model_(new HistoryListModel(this)),
      send_([this](const QString &word) { return session_.send(word); }) {
    // Connected before any view's: the selection is known before a view asks for it.
    const auto changed = [this] {
        followSelection();
        emit rowsChanged();
    };
    connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model_, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::dataChanged, this, changed);
    connect(model_, &QAbstractItemModel::layoutChanged, this, changed);
}

int HistoryStore::selectedRow() const {
    return selected_.isValid() ? selected_.row() : -1;
}

void HistoryStore::setSelectedRow(int index) {
    selected_ = QPersistentModelIndex(model_->index(index, 0));
    followSelection();
}

// The selected row's number changes with the rows around it, not only when another is chosen.
void HistoryStore::followSelection() {
    if (holdSelection_)
        return;
    const int now = selectedRow();
    if (now == announcedSelection_)
        return;
    announcedSelection_ = now;
    emit selectedRowChanged(now);
}

void HistoryStore::record(const HistoryRow &row) {
    setSelectedRow(append(row));
}

int HistoryStore::append(const HistoryRow &row) {
    model_->append(row);
    return model_->rowCount() - 1;
}

void HistoryStore::append(const HistoryTable &rows) {
    model_->append(rows);
}

void HistoryStore::replace(HistoryTable rows) {
    model_->replaceAll(std::move(rows));
    setSelectedRow(-1);
}

void HistoryStore::deleteSelected() {
    const int i = selectedRow();
    if (i < 0)
        return;
    {
        // The selection moves on to the next row: no one is told of "none" in between.
        const QScopedValueRollback<bool> hold(holdSelection_, true);
        model_->remove(i);
    }
    const int last = rowCount() - 1;
    setSelectedRow(i <= last ? i : last);
}

void HistoryStore::deleteAll() {
    model_->clear();
    setSelectedRow(-1);
}

void HistoryStore::moveSelected(int delta) {
    const int from = selectedRow();
    const int to = from + delta;
    if (from < 0 || to < 0 || to >= rowCount())
        return;
    model_->move(from, to);
    setSelectedRow(to);
}

void HistoryStore::setSender(WordSender send) {
    send_ = std::move(send);
}

bool HistoryStore::sendSelected() {
    const int selected = selectedRow();
    if (selected < 0)
        return false; // nothing to replay, as with the stepping buttons
    if (!session_.held().isEmpty()) {
        emit replayRefused(session_.held());
        return false;
    }
    const HistoryRow row = model_->row(selected);
    const ReplayPlan plan = PlanReplay(row);
    if (plan.refused) {
        // Nothing of the row goes out and the labels keep showing what the generator shows.
        emit replayRefused(ReplayRefusedMessage(selected + 1, row, plan.reason));
        return false;
    }

    OriginScope origin(session_.channel(), ExchangeOrigin::Replay);
    session_.clearPattern();
    // A catalogue pattern is marked before its words go out, as from the menu; a user pattern
    // after them, as from its button.
    const bool catalogue = Catalogue::FindHistoryName(row.key()).found();
    if (catalogue)
        session_.choosePattern(plan.markGroup, plan.markIndex);
    for (const QString &word : plan.words)
        send_(word);
    if (!catalogue)
        session_.choosePattern(plan.markGroup, plan.markIndex);

    // A catalogue pattern shows its menu caption, as when it was chosen from the menu.
    const QString caption = plan.markGroup >= 0
                                ? Catalogue::group(plan.markGroup).captions.value(plan.markIndex)
                                : QString();
    emit rowReplayed(plan.groupText,
                     catalogue ? (caption.isEmpty() ? row.key() : caption) : plan.patternText);
    return true;
}

bool HistoryStore::sendNext() {
    const int i = selectedRow();
    if (i < 0 || i >= rowCount() - 1)
        return false;
    setSelectedRow(i + 1);
    return sendSelected();
}

bool HistoryStore::sendPrevious() {
    const int i = selectedRow();
    if (i <= 0)
        return false;
    setSelectedRow(i - 1);
    return sendSelected();
}

QString HistoryStore::saveFile(const QString &path) const {
    return WriteHistoryTable(path, table());
}
