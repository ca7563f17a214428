#include "csv_cell.h"

namespace velcore {

namespace {

// The cell, past its leading apostrophes and blanks, begins as a formula
// would. Blanks count because a spreadsheet that trims a cell on import
// then sees the formula.
bool BeginsAsFormula(std::string_view cell) {
    constexpr std::string_view kFormulaStarts = "=+-@\t\r";
    size_t first = cell.find_first_not_of('\'');
    if (first != std::string_view::npos) first = cell.find_first_not_of(' ', first);
    return first != std::string_view::npos && kFormulaStarts.find(cell[first]) != std::string_view::npos;
}

// A telephone number in its international form ("+1 (555) 010-0100"): a
// '+' followed only by digits, blanks and ( ) . / -, at least one digit. It
// calls no function and refers to no cell, so it can run nothing.
bool IsPlainPhoneNumber(std::string_view cell) {
    const size_t plus = cell.find_first_not_of(' ');
    if (plus == std::string_view::npos || cell[plus] != '+') return false;
    const std::string_view rest = cell.substr(plus + 1);
    return rest.find_first_of("0123456789") != std::string_view::npos &&
           rest.find_first_not_of("0123456789 ().-/") == std::string_view::npos;
}

}  // namespace

std::string SpreadsheetSafeCell(std::string_view cell) {
    if (!BeginsAsFormula(cell) || IsPlainPhoneNumber(cell)) return std::string(cell);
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
