#include "delimited_file.h"

#include "codepage.h"
#include "csv_cell.h"
#include "text_buffer.h"

#include <optional>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// A line whose first byte is this ends the data.
constexpr char kEndOfData = '\x01';

// A field without its enclosing double quotes, a doubled quote inside them
// read as one quote.
std::string Unquoted(std::string_view field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
    field = field.substr(1, field.size() - 2);
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        text += field[i];
        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
    }
    return text;
}

// A field's value: unquoted, and without the apostrophe that guards a value
// a spreadsheet would take for a formula.
std::string FieldValue(std::string_view field) {
    return std::string(velcore::SpreadsheetUnguardedCell(Unquoted(field)));
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

// The fields of one line into the row's columns; fields beyond endColumn are
// dropped.
void FillRow(std::string_view line, char delimiter, DelimitedGrid& grid, size_t row,
             size_t firstColumn, size_t endColumn) {
    size_t column = firstColumn;
    size_t at = 0;
    while (column < endColumn) {
        at = SkipBlanks(line, at);
        const size_t end = FindUnquoted(line.substr(at), delimiter);
        if (end == std::string_view::npos) {
            std::string last = FieldValue(line.substr(at));
            if (!last.empty()) grid.SetCell(row, column, std::move(last));
            return;
        }
        grid.SetCell(row, column, FieldValue(line.substr(at, end)));
        ++column;
        at += end + 1;
    }
}

bool RowEmpty(const DelimitedGrid& grid, size_t row, size_t firstColumn, size_t endColumn) {
    if (row > grid.DataRows()) return true;
    for (size_t column = firstColumn; column < endColumn; ++column)
        if (!grid.CellEmpty(row, column)) return false;
    return true;
}

// The first row from `row` on whose loaded columns are all empty.
size_t NextEmptyRow(const DelimitedGrid& grid, size_t row, size_t firstColumn, size_t endColumn) {
    while (!RowEmpty(grid, row, firstColumn, endColumn)) ++row;
    return row;
}

}  // namespace

std::string TextLineAsUtf8(const std::string& line, bool markedUtf8) {
    if (velcore_intl::IsValidUtf8(line)) return line;
    std::string utf8;
    velcore_intl::CharsetToUtf8(line, markedUtf8 ? "UTF-8" : "windows-1252", utf8);
    return utf8;
}

bool ReadTextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

size_t FindUnquoted(std::string_view text, char delimiter) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == delimiter && !quoted) return i;
    }
    return std::string_view::npos;
}

std::string DelimitedField(std::string_view value) {
    std::string field = velcore::SpreadsheetSafeCell(value);
    return field.find_first_of(";,\"") == std::string::npos ? field : velcore::QuotedCsvCell(field);
}

char ChooseDelimiter(std::string_view firstLine) {
    size_t semicolons = 0, commas = 0;
    bool quoted = false;
    for (char c : firstLine) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ';') ++semicolons;
        else if (!quoted && c == ',') ++commas;
    }
    return semicolons > commas ? ';' : ',';
}

DelimitedLoad LoadDelimitedFile(std::istream& file, DelimitedGrid& grid, size_t firstColumn,
                                size_t endColumn, size_t rowLimit, ConsolePrompter& prompter) {
    DelimitedLoad load;
    std::string line;
    bool haveLine = ReadTextLine(file, line);
    const bool markedUtf8 = haveLine && line.starts_with(kUtf8Mark);
    if (markedUtf8) line.erase(0, kUtf8Mark.size());
    // A mark on a line of its own is no data line.
    if (markedUtf8 && line.empty()) haveLine = ReadTextLine(file, line);

    size_t row = NextEmptyRow(grid, 1, firstColumn, endColumn);
    // Chosen from the first line with text: leading empty lines only give
    // empty rows.
    std::optional<char> delimiter;
    for (; haveLine && (line.empty() || line.front() != kEndOfData);
         haveLine = ReadTextLine(file, line)) {
        if (row >= rowLimit) {
            load.full = true;
            break;
        }
        if (!delimiter && !line.empty()) delimiter = ChooseDelimiter(line);
        while (grid.DataRows() < row) grid.AddRow();
        FillRow(TextLineAsUtf8(line, markedUtf8), delimiter.value_or(','), grid, row, firstColumn,
                endColumn);
        ++load.rowsRead;
        row = NextEmptyRow(grid, row + 1, firstColumn, endColumn);
        if (row >= rowLimit) {
            load.full = true;
            break;
        }
    }
    // The grid keeps an empty row at its end for typing.
    if (grid.DataRows() == 0 || !RowEmpty(grid, grid.DataRows(), firstColumn, endColumn)) grid.AddRow();

    if (load.full) prompter.Warn(std::string(kMaximumRowsReached));
    // A read that failed part way keeps its rows but is no success.
    else if (load.rowsRead == 0 || file.bad()) prompter.Warn(std::string(kLoadFileFailed));
    return load;
}
