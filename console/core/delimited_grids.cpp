#include "delimited_grids.h"

namespace {

// The cell of a pair row, or null outside columns 0 and 1.
template <typename Row>
auto PairCell(Row& row, size_t column) -> decltype(&row.oldText) {
    if (column == 0) return &row.oldText;
    if (column == 1) return &row.newText;
    return nullptr;
}

// The $Var of a batch row, or null outside columns 1 to 8.
template <typename Row>
auto BatchCell(Row& row, size_t column) -> decltype(&row.vars[0]) {
    if (column < 1 || column > kBatchVariables) return nullptr;
    return &row.vars[column - 1];
}

}  // namespace

bool PairRowsGrid::CellEmpty(size_t row, size_t column) const {
    if (row == 0 || row > rows_.size()) return true;
    const std::string* cell = PairCell(rows_[row - 1], column);
    return !cell || cell->empty();
}

void PairRowsGrid::SetCell(size_t row, size_t column, std::string text) {
    if (row == 0 || row > rows_.size()) return;
    if (std::string* cell = PairCell(rows_[row - 1], column)) *cell = std::move(text);
}

bool BatchRowsGrid::CellEmpty(size_t row, size_t column) const {
    if (row == 0 || row > rows_.size()) return true;
    const std::string* cell = BatchCell(rows_[row - 1], column);
    return !cell || cell->empty();
}

void BatchRowsGrid::SetCell(size_t row, size_t column, std::string text) {
    if (row == 0 || row > rows_.size()) return;
    if (std::string* cell = BatchCell(rows_[row - 1], column)) *cell = std::move(text);
}
