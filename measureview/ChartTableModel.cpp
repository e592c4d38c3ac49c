#include "measureview/ChartTableModel.h"

#include "measureview/ChartRules.h"

#include <cmath>

ChartTableModel::ChartTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void ChartTableModel::setChartData(const ChartData &data) {
    beginResetModel();
    data_ = data;
    endResetModel();
}

int ChartTableModel::perSeries() const {
    return data_.kind == ChartKind::Chromaticity ? 2 : 1;
}

int ChartTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(data_.steps.size());
}

int ChartTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 1 + int(data_.series.size()) * perSeries();
}

bool ChartTableModel::column(int section, int *series, int *coordinate) const {
    if (section < 1 || section >= columnCount())
        return false;
    *series = (section - 1) / perSeries();
    *coordinate = (section - 1) % perSeries();
    return true;
}

QVariant ChartTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = index.row();
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QVariant(data_.steps[row]) : QVariant();
    int s = 0, coordinate = 0;
    if (!column(index.column(), &s, &coordinate))
        return {};
    const QVector<ChartPoint> &points = data_.series[s].points;
    const ChartPoint p = row < points.size() ? points[row] : ChartPoint{};
    const bool has = std::isfinite(p.x) && std::isfinite(p.y);
    const double v = !has ? std::nan("") : coordinate == 1 || perSeries() == 1 ? p.y : p.x;
    switch (role) {
    case Qt::DisplayRole:
        return has ? FormatValue(v, data_.decimals) : QString();
    case Qt::AccessibleTextRole:
        return has ? ValueText(data_, v) : QStringLiteral("no reading");
    case Qt::ToolTipRole:
        return p.reading.isEmpty() ? QVariant() : QVariant(p.reading);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case ValueRole:
        return v;
    default:
        return {};
    }
}

QVariant ChartTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return data_.kind == ChartKind::Chromaticity ? QStringLiteral("Point") : data_.xTitle;
    int s = 0, coordinate = 0;
    if (!column(section, &s, &coordinate))
        return {};
    QString name = data_.series[s].name;
    if (perSeries() == 2)
        return name + (coordinate == 0 ? QStringLiteral(" u′") : QStringLiteral(" v′"));
    if (!data_.unit.isEmpty())
        name += QStringLiteral(" (") + data_.unit + QLatin1Char(')');
    return name;
}
