// The SpreadsheetML workbook the console's reports are written as: one sheet
// whose first row holds the column titles and stays frozen at the top.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

struct SheetColumn {
    std::string_view title;
    int width;
};

// A cell of the given data type ("String", "Number"), its value escaped for
// XML; a non-zero index places it in that column.
std::string SheetCell(std::string_view type, std::string_view value, int index = 0);
inline std::string StringCell(std::string_view value, int index = 0) { return SheetCell("String", value, index); }
inline std::string NumberCell(long long value, int index = 0) {
    return SheetCell("Number", std::to_string(value), index);
}

// The workbook up to the table's first row, with rowCount the rows the table
// holds (the title row included), then the title row.
void WriteWorkbookHeader(std::ostream& out, std::span<const SheetColumn> columns, int rowCount);

// The end of the table, the sheet's options (the title row frozen) and the
// end of the workbook.
void WriteWorkbookClosing(std::ostream& out);
