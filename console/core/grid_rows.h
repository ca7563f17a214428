// The row rules the lists window's grids share (folder map, translation
// table, batch data): row 0 holds the titles and is not stored, so grid row
// r is element r - 1 of the model's vector.
#pragma once

#include <cstddef>
#include <vector>

// A grid starts with this many rows, its title row included.
inline constexpr size_t kGridStartRows = 20;

// Gives a grid its starting rows and an empty row at its end, for a grid
// just read or loaded. `empty` tells whether a row holds nothing.
template <typename Row, typename IsEmpty>
void FitGrid(std::vector<Row>& rows, IsEmpty empty) {
    if (rows.size() < kGridStartRows - 1) rows.resize(kGridStartRows - 1);
    if (!empty(rows.back())) rows.emplace_back();
}

// A cell of grid row `row` was selected: the row becomes the current line,
// and when it is the grid's last row one empty row is added at the end.
// Answers the current line; the title row is no current line and answers 0.
template <typename Row>
size_t SelectGridRow(std::vector<Row>& rows, size_t row) {
    if (row == 0 || row > rows.size()) return 0;
    if (row == rows.size()) rows.emplace_back();
    return row;
}

// "Clear Data": the grid's starting rows, all empty.
template <typename Row>
void ResetGrid(std::vector<Row>& rows) {
    rows.assign(kGridStartRows - 1, Row{});
}
