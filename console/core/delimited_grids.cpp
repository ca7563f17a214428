#include "delimited_grids.h"

std::string* CellOf(PairRow& row, size_t column) {
    if (column == 0) return &row.oldText;
    if (column == 1) return &row.newText;
    return nullptr;
}

std::string* CellOf(BatchRow& row, size_t column) {
    if (column < 1 || column > kBatchVariables) return nullptr;
    return &row.vars[column - 1];
}
