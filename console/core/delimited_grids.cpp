/*
 * Maps the pair and batch model rows onto grid columns for RowsGrid. LoadDelimitedPath wraps
 * LoadDelimitedFile: it opens the path first and reports layout problems in the target's wording.
 */
#include "delimited_grids.h"

#include <fstream>

std::string* CellOf(PairRow& row, size_t column) {
    if (column == 0) return &row.oldText;
    if (column == 1) return &row.newText;
    return nullptr;
}

std::string* CellOf(BatchRow& row, size_t column) {
    // Batch columns start at 1, so column c is vars[c - 1]. Column 0 and columns past the
    // variables give null, which RowsGrid treats as an empty cell that takes no writes.
    if (column < 1 || column > kBatchVariables) return nullptr;
    return &row.vars[column - 1];
}

std::optional<DelimitedLoad> LoadDelimitedPath(const std::string& path, DelimitedGrid& grid,
                                               const DelimitedTarget& target,
                                               ConsolePrompter& prompter) {
    // Binary mode hands every byte to the scanner unchanged, CR line ends included.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        prompter.Warn(std::string(kOpenFileFailed));
        return std::nullopt;
    }
    const DelimitedLoad load =
        LoadDelimitedFile(file, grid, target.firstColumn, target.endColumn, target.rowLimit, prompter);
    // The rows read choose the ending; e.g. a TAB in the third row after two loaded rows ends "the
    // rest not.", and a problem in the first row ends "Nothing was loaded."
    if (const std::string problem = DelimitedLayoutProblem(load, path, target); !problem.empty())
        prompter.Warn(problem + (load.rowsRead ? " The rows before that line were loaded, the rest not."
                                               : " Nothing was loaded."));
    return load;
}

std::string DelimitedLayoutProblem(const DelimitedLoad& load, const std::string& path,
                                   const DelimitedTarget& target) {
    return DelimitedLayoutProblem(load, "The " + std::string(target.fileKind) + " " + path, target.lineHolds);
}
