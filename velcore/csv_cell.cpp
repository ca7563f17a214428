#include "csv_cell.h"

namespace velcore {

std::string SpreadsheetSafeCell(std::string_view cell) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    if (cell.empty() || kFormulaStarts.find(cell.front()) == std::string_view::npos) return std::string(cell);
    std::string guarded = "'";
    guarded += cell;
    return guarded;
}

std::string QuotedCsvCell(std::string_view cell) {
    std::string quoted = "\"";
    for (const char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace velcore
