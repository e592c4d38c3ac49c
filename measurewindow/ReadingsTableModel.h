#pragma once

// The readings' table of the Measure window: one row per planned patch, its reading and results
// once measured. Cells are formatted when the view asks for them, so a saved run of many
// thousand readings costs the view its visible rows, not an item per cell.
#include "measure/Results.h"
#include "measure/Series.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class ReadingsTableModel : public QAbstractTableModel {
public:
    ReadingsTableModel(const QVector<Patch> *planned, const QVector<Reading> *readings,
                       const Results *results, QObject *parent = nullptr);

    static const QStringList &columnTitles();
    // The cell's text: the patch's name, then its figures once read (empty before).
    QString cellText(int row, int column) const;

    // The rows of the column's largest and smallest figure: where its widest text most often is.
    QVector<int> extremeRows(int column) const;

    // Another series or run: every row anew.
    void reset();
    // The figures changed in place: readings came from `firstNew` on, and the target may have
    // moved the ΔE2000 of others. Only those cells are repainted.
    void refresh(int firstNew);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QVector<Patch> *planned_;
    const QVector<Reading> *readings_;
    const Results *results_;
    int rows_ = 0;
    QVector<double> deltaE_; // as last shown, NaN where unread
};
