/*
 * Qt item models that show the folder lists, the old/new pair grids and the batch grid in views.
 * Each model reads its backing vector on every data call and writes through the owning model
 * (ToggleChecked, SetPairCell, SetCell). shownRows_ holds the row count the view was last told
 * about, so SyncTo or Refresh must run after the backing data changes length. The grids pass view
 * rows to the backing models as row + 1.
 */
#include "lists_table_models.h"

#include "dialog_controls.h"

namespace {

// A QVariant's text as a UTF-8 std::string.
std::string Utf8(const QVariant& value) { return value.toString().toStdString(); }

}  // namespace

void VectorTableItems::SyncTo(size_t size) {
    // Growth inserts only the new rows (3 shown, size 5 inserts rows 3 to 4). Shrinking resets the
    // whole model, and the same size repaints every cell.
    const int now = static_cast<int>(size);
    if (now > shownRows_) {
        beginInsertRows({}, shownRows_, now - 1);
        shownRows_ = now;
        endInsertRows();
    } else if (now != shownRows_) {
        beginResetModel();
        shownRows_ = now;
        endResetModel();
    } else if (now > 0) {
        emit dataChanged(index(0, 0), index(now - 1, columnCount() - 1));
    }
}

FolderListItems::FolderListItems(FolderListsModel& lists, size_t type, const bool& showCounts, QObject* parent)
    : QAbstractListModel(parent), lists_(lists), type_(type), showCounts_(showCounts) {
    // shownRows_ starts at the list's size, so the first rowCount matches the data.
    shownRows_ = static_cast<int>(lists_.List(type_).size());
}

// A flat list: only the invisible root has children.
int FolderListItems::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

QVariant FolderListItems::data(const QModelIndex& index, int role) const {
    const std::vector<FolderItem>& list = lists_.List(type_);
    const size_t row = static_cast<size_t>(index.row());
    // The row is checked against the list's current size, so a stale shownRows_ yields an empty
    // value rather than an index past the end.
    if (!index.isValid() || row >= list.size()) return {};
    // The counts helper builds the shown text from the item and the showCounts flag.
    if (role == Qt::DisplayRole) return Utf8Text(lists_.counts().Shown(type_, list[row], showCounts_));
    if (role == Qt::CheckStateRole) return list[row].checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool FolderListItems::setData(const QModelIndex& index, const QVariant& value, int role) {
    const std::vector<FolderItem>& list = lists_.List(type_);
    const size_t row = static_cast<size_t>(index.row());
    if (role != Qt::CheckStateRole || row >= list.size()) return false;
    // ToggleChecked flips the state rather than setting it, so it runs only when the requested
    // state differs. An equal state still reports success.
    if (list[row].checked == (value.toInt() == Qt::Checked)) return true;
    lists_.ToggleChecked(type_, row);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags FolderListItems::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void FolderListItems::Refresh() {
    const int now = static_cast<int>(lists_.List(type_).size());
    // At the same length the rows are repainted in place. Any change in length resets the model.
    if (now == shownRows_) {
        if (now > 0) emit dataChanged(index(0), index(now - 1));
        return;
    }
    beginResetModel();
    shownRows_ = now;
    endResetModel();
}

PairGridItems::PairGridItems(FolderListsModel& lists, std::vector<PairRow>& rows, ListsPage page,
                             std::array<QString, 2> titles, QObject* parent)
    : VectorTableItems(parent), lists_(lists), rows_(rows), page_(page), titles_(std::move(titles)) {
    shownRows_ = static_cast<int>(rows_.size());
}

int PairGridItems::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PairGridItems::data(const QModelIndex& index, int role) const {
    const size_t row = static_cast<size_t>(index.row());
    if (!index.isValid() || row >= rows_.size() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return Utf8Text(index.column() == 0 ? rows_[row].oldText : rows_[row].newText);
}

bool PairGridItems::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    // The backing row is 1-based: view row 0 is passed as 1.
    lists_.SetPairCell(page_, static_cast<size_t>(index.row()) + 1, index.column(), Utf8(value));
    emit dataChanged(index, index);
    return true;
}

QVariant PairGridItems::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Columns take the two titles, and rows are numbered from 1.
    if (orientation == Qt::Horizontal) return section >= 0 && section < 2 ? titles_[static_cast<size_t>(section)] : QVariant{};
    return section + 1;
}

Qt::ItemFlags PairGridItems::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}


BatchGridItems::BatchGridItems(BatchGridModel& grid, QObject* parent) : VectorTableItems(parent), grid_(grid) {
    shownRows_ = static_cast<int>(grid_.rows().size());
}

int BatchGridItems::columnCount(const QModelIndex& parent) const {
    // Column 0 is the Migrated box, followed by one column per batch variable.
    return parent.isValid() ? 0 : static_cast<int>(kBatchVariables) + 1;
}

QVariant BatchGridItems::data(const QModelIndex& index, int role) const {
    const std::vector<BatchRow>& rows = grid_.rows();
    const size_t row = static_cast<size_t>(index.row());
    if (!index.isValid() || row >= rows.size()) return {};
    if (index.column() == 0) {
        // The box is given only for the check role, and column 0's flags lack ItemIsUserCheckable,
        // so the view shows it but cannot toggle it.
        if (role == Qt::CheckStateRole) return rows[row].migrated ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // Column 1 reads vars[0], so column n shows $Varn.
    return Utf8Text(rows[row].vars[static_cast<size_t>(index.column() - 1)]);
}

bool BatchGridItems::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() == 0) return false;
    // SetCell receives the 1-based row and the view column as it is, so column 1 goes in as 1.
    grid_.SetCell(static_cast<size_t>(index.row()) + 1, static_cast<size_t>(index.column()), Utf8(value));
    emit dataChanged(index, index);
    // A $Var1 makes the row a job or no job: its box may change meaning.
    if (index.column() == 1) emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(0));
    return true;
}

QVariant BatchGridItems::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section == 0) return QStringLiteral("Migrated");
    // Section 3 gives $Var3, the header of the column that shows vars[2].
    return QStringLiteral("$Var%1").arg(section);
}

Qt::ItemFlags BatchGridItems::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}


void BatchGridItems::MarksChanged() {
    // Repaints only the check state of the Migrated column across every shown row.
    if (shownRows_ > 0) emit dataChanged(index(0, 0), index(shownRows_ - 1, 0), {Qt::CheckStateRole});
}

// Column 0 gets a light blue selection colour, and every other column white.
QColor BatchSelectionColour(int column) { return column == 0 ? QColor(166, 202, 240) : QColor(Qt::white); }
