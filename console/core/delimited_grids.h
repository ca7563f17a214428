// The lists window's grids as targets of a delimited file: the folder map
// and the translation table (columns 0 and 1) and the batch data ($Var1 to
// $Var8 in columns 1 to 8), with the columns and row limit of each load.
#pragma once

#include "configuration.h"
#include "delimited_file.h"

#include <optional>
#include <string>
#include <vector>

struct DelimitedTarget {
    size_t firstColumn, endColumn, rowLimit;
    // For the user, when a file's layout is not the one expected: what the
    // file is and what one of its lines holds (DelimitedLayoutProblem).
    const char* fileKind = "file";
    const char* lineHolds = "one row's values";
};

inline constexpr DelimitedTarget kFolderMapLoad{0, 2, 1000, "folder map file",
                                                "a source folder and the folder it goes to"};
inline constexpr DelimitedTarget kTranslationLoad{0, 2, 50000, "translation table file",
                                                  "an address and the address it becomes"};
inline constexpr DelimitedTarget kBatchLoad{1, 1 + kBatchVariables, 50000, "batch data file",
                                            "one job's values of $VAR1 to $VAR8"};

// Why a load of `path` into the target stopped at a layout not expected,
// else empty: "The batch data file <path> holds a TAB in its line 3: ...".
std::string DelimitedLayoutProblem(const DelimitedLoad& load, const std::string& path,
                                   const DelimitedTarget& target);

// The cell of a folder map or translation row (columns 0 and 1) and of a
// batch row ($Var1 to $Var8 in columns 1 to 8); null for any other column.
std::string* CellOf(PairRow& row, size_t column);
std::string* CellOf(BatchRow& row, size_t column);

// A grid over the model's rows: grid row r is element r - 1 of the vector.
template <typename Row>
class RowsGrid : public DelimitedGrid {
public:
    explicit RowsGrid(std::vector<Row>& rows) : rows_(rows) {}
    size_t DataRows() const override { return rows_.size(); }
    void AddRow() override { rows_.emplace_back(); }
    bool CellEmpty(size_t row, size_t column) const override {
        const std::string* cell = Cell(row, column);
        return !cell || cell->empty();
    }
    void SetCell(size_t row, size_t column, std::string text) override {
        if (std::string* cell = Cell(row, column)) *cell = std::move(text);
    }

private:
    std::string* Cell(size_t row, size_t column) const {
        return row == 0 || row > rows_.size() ? nullptr : CellOf(rows_[row - 1], column);
    }

    std::vector<Row>& rows_;
};

using PairRowsGrid = RowsGrid<PairRow>;
using BatchRowsGrid = RowsGrid<BatchRow>;

// Opens the file at path and loads it with the target's columns and limit.
// Nothing when it cannot be opened: "Unable to open file" and the grid is
// not touched. A layout not expected is told (DelimitedLayoutProblem), with
// the rows before it loaded.
std::optional<DelimitedLoad> LoadDelimitedPath(const std::string& path, DelimitedGrid& grid,
                                               const DelimitedTarget& target,
                                               ConsolePrompter& prompter);
