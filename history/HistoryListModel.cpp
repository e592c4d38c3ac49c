#include "history/HistoryListModel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

namespace {
const QString kRowsMime = QStringLiteral("application/x-hxt2416-history-rows");
} // namespace

HistoryListModel::HistoryListModel(QObject *parent) : QAbstractTableModel(parent) {}

void HistoryListModel::append(const HistoryRow &row) {
    insert(table_.size(), row);
}

void HistoryListModel::append(const HistoryTable &rows) {
    if (rows.isEmpty())
        return;
    beginInsertRows({}, table_.size(), table_.size() + rows.size() - 1);
    table_.append(rows);
    endInsertRows();
}

void HistoryListModel::insert(int at, const HistoryRow &row) {
    at = std::clamp(at, 0, table_.size());
    beginInsertRows({}, at, at);
    table_.insert(at, row);
    endInsertRows();
}

void HistoryListModel::remove(int at) {
    if (at < 0 || at >= table_.size())
        return;
    beginRemoveRows({}, at, at);
    table_.remove(at);
    endRemoveRows();
}

void HistoryListModel::move(int from, int to) {
    if (from < 0 || to < 0 || from >= table_.size() || to >= table_.size() || from == to)
        return;
    moveOne(from, to > from ? to + 1 : to);
}

// `before` counts in the order before the move, as beginMoveRows does.
bool HistoryListModel::moveOne(int from, int before) {
    if (!beginMoveRows({}, from, from, {}, before))
        return false; // onto itself
    table_.move(from, before > from ? before - 1 : before);
    endMoveRows();
    return true;
}

void HistoryListModel::clear() {
    beginResetModel();
    table_.clear();
    endResetModel();
}

void HistoryListModel::replaceAll(HistoryTable rows) {
    beginResetModel();
    table_ = std::move(rows);
    endResetModel();
}

void HistoryListModel::setColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= HistoryRow::CellCount || alignment_[column] == alignment)
        return;
    alignment_[column] = alignment;
    if (!table_.isEmpty())
        emit dataChanged(index(0, column), index(table_.size() - 1, column),
                         {Qt::TextAlignmentRole});
}

int HistoryListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : table_.size();
}

int HistoryListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : HistoryRow::CellCount;
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return table_.cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (alignment_[index.column()])
            return QVariant::fromValue(alignment_[index.column()]);
        return {};
    default:
        return {};
    }
}

QVariant HistoryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= HistoryRow::CellCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    return headers_[section].value(role);
}

bool HistoryListModel::setHeaderData(int section, Qt::Orientation orientation,
                                     const QVariant &value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= HistoryRow::CellCount)
        return false;
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    headers_[section].insert(role, value);
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex &index) const {
    // Only the list itself takes drops: a row that did would swallow the dragged row as a child.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList HistoryListModel::mimeTypes() const {
    return {kRowsMime};
}

// The rows by number, with the model and process they belong to, so that a drop elsewhere (or
// from another running copy of the program) is refused.
QMimeData *HistoryListModel::mimeData(const QModelIndexList &indexes) const {
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid() && index.model() == this && !rows.contains(index.row()))
            rows.append(index.row());
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << QCoreApplication::applicationPid() << quint64(quintptr(this)) << rows;
    auto *mime = new QMimeData;
    mime->setData(kRowsMime, bytes);
    return mime;
}

QList<int> HistoryListModel::draggedRows(const QMimeData *data) const {
    if (!data || !data->hasFormat(kRowsMime))
        return {};
    QDataStream in(data->data(kRowsMime));
    qint64 pid = 0;
    quint64 model = 0;
    QList<int> rows;
    in >> pid >> model >> rows;
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() ||
        model != quint64(quintptr(this)))
        return {};
    for (int row : rows)
        if (row < 0 || row >= table_.size())
            return {};
    return rows;
}

bool HistoryListModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                       const QModelIndex &parent) const {
    return action == Qt::MoveAction && !(parent.isValid() && parent.model() != this) &&
           !draggedRows(data).isEmpty();
}

bool HistoryListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                    const QModelIndex &parent) {
    if (!canDropMimeData(data, action, row, 0, parent))
        return false;
    QList<int> rows = draggedRows(data);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    int before = parent.isValid() ? parent.row() + 1 : row;
    if (before < 0 || before > table_.size())
        before = table_.size();
    // The rows keep their order and end up together where they were dropped.
    int above = 0, below = 0;
    for (int from : rows) {
        if (from < before) {
            moveOne(from - above, before);
            ++above;
        } else {
            moveOne(from, before + below);
            ++below;
        }
    }
    return true;
}

bool HistoryListModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                                const QModelIndex &destinationParent, int destinationChild) {
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0 ||
        sourceRow + count > table_.size() || destinationChild < 0 ||
        destinationChild > table_.size())
        return false;
    if (!beginMoveRows({}, sourceRow, sourceRow + count - 1, {}, destinationChild))
        return false;
    for (int i = 0; i < count; ++i) {
        if (destinationChild > sourceRow)
            table_.move(sourceRow, destinationChild - 1);
        else
            table_.move(sourceRow + i, destinationChild + i);
    }
    endMoveRows();
    return true;
}
