#pragma once

// A chart's data as a table, for a view beside or instead of the chart: one row per step, one
// column per series (two, u′ and v′, on the diagram).
#include "measureview/ChartData.h"

#include <QAbstractTableModel>

class ChartTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value itself (NaN for no reading), beside the text DisplayRole shows.
    static constexpr int ValueRole = Qt::UserRole;

    explicit ChartTableModel(QObject *parent = nullptr);
    void setChartData(const ChartData &data);
    const ChartData &chartData() const { return data_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // The series and coordinate (0: y, or u′; 1: v′) of a value column.
    bool column(int section, int *series, int *coordinate) const;
    int perSeries() const;

    ChartData data_;
};
