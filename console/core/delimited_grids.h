// The lists window's grids as targets of a delimited file: the folder map
// and the translation table (columns 0 and 1) and the batch data ($Var1 to
// $Var8 in columns 1 to 8), with the columns and row limit of each load.
#pragma once

#include "configuration.h"
#include "delimited_file.h"

#include <vector>

struct DelimitedTarget {
    size_t firstColumn, endColumn, rowLimit;
};

inline constexpr DelimitedTarget kFolderMapLoad{0, 2, 1000};
inline constexpr DelimitedTarget kTranslationLoad{0, 2, 50000};
inline constexpr DelimitedTarget kBatchLoad{1, 1 + kBatchVariables, 50000};

// Grid row r is element r - 1 of the vector.
class PairRowsGrid : public DelimitedGrid {
public:
    explicit PairRowsGrid(std::vector<PairRow>& rows) : rows_(rows) {}
    size_t DataRows() const override { return rows_.size(); }
    void AddRow() override { rows_.emplace_back(); }
    bool CellEmpty(size_t row, size_t column) const override;
    void SetCell(size_t row, size_t column, std::string text) override;

private:
    std::vector<PairRow>& rows_;
};

class BatchRowsGrid : public DelimitedGrid {
public:
    explicit BatchRowsGrid(std::vector<BatchRow>& rows) : rows_(rows) {}
    size_t DataRows() const override { return rows_.size(); }
    void AddRow() override { rows_.emplace_back(); }
    bool CellEmpty(size_t row, size_t column) const override;
    void SetCell(size_t row, size_t column, std::string text) override;

private:
    std::vector<BatchRow>& rows_;
};
