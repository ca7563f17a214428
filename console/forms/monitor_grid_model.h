// The monitor's grid for a table view: the runner's MonitorGrid (its first
// row the header) with the row colours, and a delegate that draws the two
// progress columns of a running job's row as bars.
#pragma once

#include "monitor_grid.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

class MonitorGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The percentage a progress cell draws, under this role.
    static constexpr int kPercentRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // Shows the runner's grid as it changes, without copying it on every
    // record.
    void Show(const MonitorGrid& grid);
    // Keeps a copy of the shown grid: it stays for "Last Monitor Results..."
    // after the run is gone.
    void Keep();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const MonitorGrid& grid() const { return *shown_; }

    MonitorGrid kept_;
    const MonitorGrid* shown_ = &kept_;
    int shownRows_ = 0;
};

class ProgressCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
