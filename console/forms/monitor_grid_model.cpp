/*
 * Adapts a MonitorGrid to a Qt table model and paints its progress cells as bars. Show points the
 * model at a grid rather than copying it. It resets the model when the grid or its row count
 * changes, and otherwise only signals changed data. Keep copies the shown grid into the model's
 * own storage, so the model no longer depends on the source grid. Grid row 0 supplies the
 * horizontal headers and data rows start at grid row 1; the delegate asks for kPercentRole and
 * paints a bar only when that value is present.
 */
#include "monitor_grid_model.h"

#include <QPainter>

void MonitorGridModel::Show(const MonitorGrid& grid) {
    // An empty grid has no rows at all, not even a header, so LastRow is not called on it.
    const int rows = grid.rows.empty() ? 0 : grid.LastRow();
    // A different grid or a changed row count needs a reset so the view rereads rowCount; the same
    // grid with the same rows only needs its cells repainted.
    if (&grid != shown_ || rows != shownRows_) {
        beginResetModel();
        shown_ = &grid;
        shownRows_ = rows;
        endResetModel();
    } else if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, kMonitorColumns - 1));
    }
}

void MonitorGridModel::Keep() {
    // When the copy is already shown, kept_ is not copied onto itself. After the copy shown_ still
    // points elsewhere, so Show resets the model onto kept_.
    if (shown_ == &kept_) return;
    kept_ = *shown_;
    Show(kept_);
}

int MonitorGridModel::rowCount(const QModelIndex& parent) const {
    // The grid's first row is the view's header.
    return parent.isValid() ? 0 : shownRows_;
}

int MonitorGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kMonitorColumns;
}

QVariant MonitorGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // View row n is grid row n + 1, past the header row.
    const MonitorRow& row = grid().rows[static_cast<size_t>(index.row() + 1)];
    const int column = index.column();
    const bool progress = row.progressCells && (column == kColFolderProgress || column == kColEntryProgress);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.cells[static_cast<size_t>(column)]);
    case Qt::BackgroundRole:
        return QColor(row.colour.r, row.colour.g, row.colour.b);
    case kPercentRole:
        // An invalid QVariant tells the delegate to paint the cell the usual way.
        if (!progress) return {};
        return column == kColFolderProgress ? row.folderPercent : row.entryPercent;
    default:
        return {};
    }
}

QVariant MonitorGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    // With no rows at all, the fixed titles serve as the headers.
    const std::string& title = grid().rows.empty() ? std::string(kMonitorTitles[static_cast<size_t>(section)])
                                                   : grid().rows[0].cells[static_cast<size_t>(section)];
    return QString::fromStdString(title);
}

void ProgressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QVariant percent = index.data(MonitorGridModel::kPercentRole);
    if (!percent.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A blue bar on the tooltip background; the text white over the bar,
    // purple (entries) or blue (folders) beside it.
    const int value = std::clamp(percent.toInt(), 0, 100);
    const QRect cell = option.rect.adjusted(2, 4, -2, -4);
    const QColor bar(0, 0, 255);
    const QColor beside = index.column() == kColEntryProgress ? QColor(128, 0, 128) : bar;
    // save and restore keep the clip and pen changes from reaching the cells painted after this
    // one.
    painter->save();
    painter->fillRect(option.rect, option.palette.toolTipBase());
    QRect filled = cell;
    // For example, a cell 121 pixels wide at 37 percent fills 121 * 37 / 100 = 44 pixels; at 0
    // percent the bar is empty and all text takes the beside colour.
    filled.setWidth(cell.width() * value / 100);
    painter->fillRect(filled, bar);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The text is drawn twice under two clips, white over the bar and the beside colour over the
    // rest of the cell, so each letter takes the colour of what lies under it.
    painter->setClipRect(filled);
    painter->setPen(Qt::white);
    painter->drawText(cell, Qt::AlignCenter, text);
    painter->setClipRect(QRect(filled.right() + 1, cell.top(), cell.width() - filled.width(), cell.height()));
    painter->setPen(beside);
    painter->drawText(cell, Qt::AlignCenter, text);
    painter->restore();
}
