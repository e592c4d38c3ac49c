/*
 * Shows the planned patches, their readings and their results, read through pointers to three
 * vectors the model does not own, and formats a cell only when the view asks for it. rows_ follows
 * the planned patches as of the last reset, and a row's figures appear once both its reading and
 * its result exist. reset rebuilds every row for another series. refresh repaints only the newly
 * read rows and any other row whose ΔE2000 differs from deltaE_, the copy of what was last shown.
 * extremeRows finds a column's smallest and largest finite figures for sizing the columns.
 */
#include "measurewindow/ReadingsTableModel.h"

#include <QtNumeric>
#include <algorithm>
#include <cmath>

namespace {
// NaN (a row not yet judged) and infinite figures both show as a dash instead of a number.
QString Number(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("–");
}
} // namespace

ReadingsTableModel::ReadingsTableModel(const QVector<Patch> *planned,
                                       const QVector<Reading> *readings, const Results *results,
                                       QObject *parent)
    : QAbstractTableModel(parent), planned_(planned), readings_(readings), results_(results) {}

const QStringList &ReadingsTableModel::columnTitles() {
    static const QStringList titles = {
        QStringLiteral("Patch"),   QStringLiteral("R %"),   QStringLiteral("G %"),
        QStringLiteral("B %"),     QStringLiteral("X"),     QStringLiteral("Y (cd/m²)"),
        QStringLiteral("Z"),       QStringLiteral("x"),     QStringLiteral("y"),
        QStringLiteral("CCT (K)"), QStringLiteral("ΔE2000")};
    return titles;
}

QString ReadingsTableModel::cellText(int row, int column) const {
    // rows_ can lag behind planned_ until the next reset, so both bounds are checked to keep at()
    // in range when the series shrank.
    if (row < 0 || row >= rows_ || row >= planned_->size())
        return {};
    if (column == 0)
        return planned_->at(row).name;
    // The name shows as soon as the patch is planned; figures wait until the row has both a
    // reading and a result.
    if (row >= readings_->size() || row >= results_->rows.size())
        return {};
    const Reading &r = readings_->at(row);
    const ReadingResult &result = results_->rows.at(row);
    switch (column) {
    case 1:
        return Number(r.percent.r, 2);
    case 2:
        return Number(r.percent.g, 2);
    case 3:
        return Number(r.percent.b, 2);
    case 4:
        return Number(r.xyz.X, 4);
    case 5:
        return Number(r.xyz.Y, 4);
    case 6:
        return Number(r.xyz.Z, 4);
    case 7:
        return Number(result.xy.x, 4);
    case 8:
        return Number(result.xy.y, 4);
    case 9:
        return Number(result.cct, 0);
    case 10:
        return Number(result.deltaE, 2);
    default:
        return {};
    }
}

QVector<int> ReadingsTableModel::extremeRows(int column) const {
    // Only rows with both a reading and a result are compared; with none measured the result is
    // empty.
    const int measured = std::min({rows_, int(readings_->size()), int(results_->rows.size())});
    if (column <= 0 || column >= columnCount() || measured == 0)
        return {};
    const auto value = [&](int row) {
        const Reading &r = readings_->at(row);
        const ReadingResult &result = results_->rows.at(row);
        const double values[] = {r.percent.r, r.percent.g, r.percent.b, r.xyz.X,    r.xyz.Y,
                                 r.xyz.Z,     result.xy.x, result.xy.y, result.cct, result.deltaE};
        // Column 1 maps to values[0], so this order must match columnTitles from column 1 on.
        return values[column - 1];
    };
    int low = -1, high = -1;
    for (int row = 0; row < measured; ++row) {
        const double v = value(row);
        if (!std::isfinite(v))
            continue;
        // Strict comparisons keep the first row of a tie: the values 3, 5, 5 give low 0 and high
        // 1.
        if (low < 0 || v < value(low))
            low = row;
        if (high < 0 || v > value(high))
            high = row;
    }
    if (low < 0)
        return {};
    return {low, high};
}

void ReadingsTableModel::reset() {
    beginResetModel();
    rows_ = planned_->size();
    // Unread rows start as NaN, so refresh sees them as unchanged until a result arrives.
    deltaE_.fill(qQNaN(), rows_);
    const int measured = std::min({rows_, int(readings_->size()), int(results_->rows.size())});
    for (int row = 0; row < measured; ++row)
        deltaE_[row] = results_->rows.at(row).deltaE;
    endResetModel();
}

void ReadingsTableModel::refresh(int firstNew) {
    // A changed patch count changes rowCount, which dataChanged cannot announce, so the whole
    // model is reset.
    if (rows_ != planned_->size()) {
        reset();
        return;
    }
    const int measured = std::min({rows_, int(readings_->size()), int(results_->rows.size())});
    // A firstNew past the measured rows means nothing new; a negative one starts from row 0.
    firstNew = std::clamp(firstNew, 0, measured);
    if (firstNew < measured)
        emit dataChanged(index(firstNew, 0), index(measured - 1, columnCount() - 1),
                         {Qt::DisplayRole});
    const int deltaEColumn = columnCount() - 1;
    int low = -1, high = -1;
    for (int row = 0; row < rows_; ++row) {
        const double now = row < measured ? results_->rows.at(row).deltaE : qQNaN();
        const double was = deltaE_.at(row);
        // NaN never equals NaN, so two NaN values are matched explicitly; otherwise every unread
        // row would be repainted each time.
        if (now == was || (std::isnan(now) && std::isnan(was)))
            continue;
        deltaE_[row] = now;
        // Rows in the new range were already repainted by the dataChanged above.
        if (row >= firstNew && row < measured)
            continue; // repainted with its row
        // One span from the first to the last changed row is sent, so changes at rows 2 and 9
        // repaint rows 2 to 9.
        if (low < 0)
            low = row;
        high = row;
    }
    if (low >= 0)
        emit dataChanged(index(low, deltaEColumn), index(high, deltaEColumn), {Qt::DisplayRole});
}

int ReadingsTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : rows_;
}

int ReadingsTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columnTitles().size();
}

QVariant ReadingsTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    // Figures are right-aligned, while the patch names in column 0 keep the view's default
    // alignment.
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnTitles().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
