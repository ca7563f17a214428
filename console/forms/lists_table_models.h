// Qt item models over the lists window's vectors in the configuration: they
// read and write the model's rows in place and keep no item per cell, so a
// grid of 50,000 rows costs the view nothing beyond its rows' heights. Edits
// go through the console/core models, which set the modified flag.
#pragma once

#include "batch_grid.h"
#include "folder_lists.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QColor>

// A table whose shown rows follow a vector: rows added at the end are
// announced as inserted, a vector of another size as a reset, and the same
// size as a change of every cell.
class VectorTableItems : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : shownRows_; }

protected:
    void SyncTo(size_t size);

    int shownRows_ = 0;
};

// A folder convert list: the folder's shown text and its check box.
class FolderListItems : public QAbstractListModel {
    Q_OBJECT
public:
    FolderListItems(FolderListsModel& lists, size_t type, const bool& showCounts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // After the list changed outside the view: every row again.
    void Refresh();

private:
    int shownRows_ = 0;
    FolderListsModel& lists_;
    size_t type_;
    const bool& showCounts_;
};

// The folder map or the translation table: two text columns.
class PairGridItems : public VectorTableItems {
    Q_OBJECT
public:
    PairGridItems(FolderListsModel& lists, std::vector<PairRow>& rows, ListsPage page,
                  std::array<QString, 2> titles, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The grid's rows may have grown at the end, changed or been replaced.
    void Sync() { SyncTo(rows_.size()); }

private:
    FolderListsModel& lists_;
    std::vector<PairRow>& rows_;
    ListsPage page_;
    std::array<QString, 2> titles_;
};

// The batch grid: the Migrated box and $Var1 to $Var8. The box is shown
// here but changed only through the grid model (Space and the menu).
class BatchGridItems : public VectorTableItems {
    Q_OBJECT
public:
    BatchGridItems(BatchGridModel& grid, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Sync() { SyncTo(grid_.rows().size()); }
    // The marks of every row may have changed.
    void MarksChanged();

private:
    BatchGridModel& grid_;
};

// A selected cell's colour: sky blue in the Migrated column, white in the
// value columns.
QColor BatchSelectionColour(int column);
