#include "csv_cell.h"

namespace velcore {

namespace {

// The cell, past its leading apostrophes, begins as a formula would.
bool BeginsAsFormula(std::string_view cell) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    const size_t first = cell.find_first_not_of('\'');
    return first != std::string_view::npos && kFormulaStarts.find(cell[first]) != std::string_view::npos;
}

}  // namespace

std::string SpreadsheetSafeCell(std::string_view cell) {
    if (!BeginsAsFormula(cell)) return std::string(cell);
    std::string guarded = "'";
    guarded += cell;
    return guarded;
}

std::string_view SpreadsheetUnguardedCell(std::string_view cell) {
    return cell.starts_with('\'') && BeginsAsFormula(cell) ? cell.substr(1) : cell;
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
