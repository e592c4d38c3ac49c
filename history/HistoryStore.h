#pragma once

#include "history/HistoryListModel.h"

#include <QObject>
#include <QPersistentModelIndex>

#include <functional>

class GeneratorSession;
struct ExchangeRecord;

// The history list without a window: its rows, the selected row, the edits and the replay. The
// window's list view and the web remote show this one list, so what one of them records, selects
// or replays the other sees at once. Which patterns are recorded (the record mode) is decided by
// whoever chooses them; a row to record arrives here through record().
class HistoryStore : public QObject {
    Q_OBJECT
public:
    explicit HistoryStore(GeneratorSession &session, QObject *parent = nullptr);

    // The rows as an item model, for a view to show and reorder by dragging.
    HistoryListModel *model() const { return model_; }
    const HistoryTable &table() const { return model_->table(); }
    int rowCount() const { return model_->rowCount(); }
    HistoryRow row(int index) const { return model_->row(index); } // empty when out of range

    // -1 when no row is selected. The selection stays on its row when rows move around it.
    int selectedRow() const;
    // Any index out of range (-1 among them) leaves no row selected.
    void setSelectedRow(int index);

    // Appends a row and selects it, as choosing a pattern does.
    void record(const HistoryRow &row);
    // Appends a row without selecting it. Returns its index.
    int append(const HistoryRow &row);
    // Many rows at once, after the others; the selection stays.
    void append(const HistoryTable &rows);
    // The list becomes `rows`, with no row selected.
    void replace(HistoryTable rows);
    // Removes the selected row; the next one (or the new last one) becomes selected.
    void deleteSelected();
    // Empties the list; asking the user first is the caller's part.
    void deleteAll();
    // Moves the selected row up (-1) or down (+1); it stays selected. Nothing at either end.
    void moveSelected(int delta);

    // How a replay's words reach the generator: the session's send gate by default; a front-end
    // that shows each reply (the window's reply area) passes its own send, which must go through
    // the same session.
    using WordSender = std::function<ExchangeRecord(const QString &word)>;
    void setSender(WordSender send);

    // Replays the selected row: its words go to the generator and the session's checkmarks
    // follow. False when no row is selected or the row is refused (nothing sent).
    bool sendSelected();
    // Selects the next (previous) row and replays it; nothing at the end (start) of the list.
    bool sendNext();
    bool sendPrevious();

    // Writes the rows to a history file; the reason of a failure, empty on success.
    QString saveFile(const QString &path) const;

signals:
    // Any change of the rows: added, removed, moved, replaced.
    void rowsChanged();
    void selectedRowChanged(int index);
    // A replay was refused; `message` says which row and why. Nothing was sent.
    void replayRefused(const QString &message);
    // A replay ended: the group and pattern texts the labels show for the row.
    void rowReplayed(const QString &groupText, const QString &patternText);

private:
    void followSelection();

    GeneratorSession &session_;
    HistoryListModel *model_ = nullptr;
    QPersistentModelIndex selected_;
    int announcedSelection_ = -1;
    WordSender send_;
};
