#include "delimited_grids.h"

#include <fstream>

std::string* CellOf(PairRow& row, size_t column) {
    if (column == 0) return &row.oldText;
    if (column == 1) return &row.newText;
    return nullptr;
}

std::string* CellOf(BatchRow& row, size_t column) {
    if (column < 1 || column > kBatchVariables) return nullptr;
    return &row.vars[column - 1];
}

std::optional<DelimitedLoad> LoadDelimitedPath(const std::string& path, DelimitedGrid& grid,
                                               const DelimitedTarget& target,
                                               ConsolePrompter& prompter) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        prompter.Warn(std::string(kOpenFileFailed));
        return std::nullopt;
    }
    return LoadDelimitedFile(file, grid, target.firstColumn, target.endColumn, target.rowLimit,
                             prompter);
}
