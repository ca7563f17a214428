/*
 * Loads a delimited file into a DelimitedGrid one row at a time and writes values that load back
 * unchanged. LoadDelimitedFile first reads the file up to its first line with text, which strips a
 * UTF-8 mark and chooses ';' or ','. It then feeds a CsvScanner those head bytes followed by the
 * rest of the stream, so nothing is read twice. Each scanned row is checked for layout problems,
 * converted to UTF-8 and written into the next grid row whose loaded columns are empty. Loading
 * stops at the end-of-data marker, a layout problem or the row limit.
 */
#include "delimited_file.h"

#include "codepage.h"
#include "csv_cell.h"
#include "csv_scanner.h"
#include "text_buffer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// A row whose first value begins with this byte ends the data.
constexpr char kEndOfData = '\x01';

bool RowEmpty(const DelimitedGrid& grid, size_t row, size_t firstColumn, size_t endColumn) {
    // Rows past the grid's end count as empty, so NextEmptyRow stops at the latest at the first
    // row after the data.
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

size_t CountUnquoted(std::string_view text, char c) {
    size_t count = 0;
    // Each delimiter found is dropped together with the text before it; e.g. "a;b;\"c;d\"" counts
    // 2 semicolons, because the third lies inside quotes.
    for (size_t at; (at = FindUnquoted(text, c)) != std::string_view::npos; text.remove_prefix(at + 1)) ++count;
    return count;
}

// The start of a file up to its first line with text, which chooses the
// delimiter, read again by the scanner. A UTF-8 byte-order mark is taken
// off (and a line holding only the mark with it); `markedUtf8` tells.
std::string FileHead(std::istream& file, bool& markedUtf8) {
    std::string head, line;
    markedUtf8 = false;
    for (bool first = true; std::getline(file, line); first = false) {
        // Only the first line is checked for the mark. A line that holds nothing but the mark,
        // with or without a CR, is skipped, and reading goes on.
        if (first && line.starts_with(kUtf8Mark)) {
            markedUtf8 = true;
            line.erase(0, kUtf8Mark.size());
            if (line.empty() || line == "\r") continue;
        }
        // getline drops the '\n', so it is put back. Blank lines before the first text stay in the
        // head, so the scanner still sees them.
        head += line;
        head += '\n';
        if (!line.empty() && line != "\r") break;
    }
    return head;
}

// The data rows' values as UTF-8: a row is kept when each of its values is
// valid UTF-8, else read as Windows-1252; in a file marked UTF-8 the bad
// bytes are replaced.
void RowAsUtf8(std::vector<std::string>& values, bool markedUtf8) {
    // One invalid value sends every value of the row through the same conversion, so a row is
    // never read in two encodings.
    const bool valid = std::all_of(values.begin(), values.end(),
                                   [](const std::string& v) { return velcore_intl::IsValidUtf8(v); });
    if (valid) return;
    for (std::string& value : values) {
        std::string utf8;
        velcore_intl::CharsetToUtf8(value, markedUtf8 ? "UTF-8" : "windows-1252", utf8);
        value = std::move(utf8);
    }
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
        // A doubled quote toggles twice and so leaves the state as it was; in "\"a\"\"b\";" the
        // ';' after the closing quote is found.
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == delimiter && !quoted) return i;
    }
    return std::string_view::npos;
}

std::string DelimitedField(std::string_view value) {
    std::string field = velcore::SpreadsheetSafeCell(value);
    // Both ';' and ',' force quoting, because the reader chooses either one per file.
    return field.find_first_of(";,\"\r\n") == std::string::npos ? field : velcore::QuotedCsvCell(field);
}

char ChooseDelimiter(std::string_view firstLine) {
    // A tie, including no delimiter at all, gives ','; e.g. "a;b,c" has one of each and chooses
    // ','.
    return CountUnquoted(firstLine, ';') > CountUnquoted(firstLine, ',') ? ';' : ',';
}

std::string DelimitedLayoutProblem(const DelimitedLoad& load, std::string_view file,
                                   std::string_view lineHolds) {
    const std::string where = std::string(file);
    switch (load.layout) {
    case DelimitedLayout::kTabSeparated:
        return where + " holds a TAB in its line " + std::to_string(load.problemLine) + ": a line holds " +
               std::string(lineHolds) +
               ", separated by ';' or ',' (as the Lists window's export writes them).";
    case DelimitedLayout::kUnclosedQuote:
        return where + " opens a double quote in its line " + std::to_string(load.problemLine) +
               " that is never closed: a value between double quotes ends with a double quote, and a "
               "double quote inside it is doubled.";
    case DelimitedLayout::kExpected: break;
    }
    // An empty text for kExpected is how callers tell that there is nothing to report.
    return {};
}

DelimitedLoad LoadDelimitedFile(std::istream& file, DelimitedGrid& grid, size_t firstColumn,
                                size_t endColumn, size_t rowLimit, ConsolePrompter& prompter) {
    DelimitedLoad load;
    bool markedUtf8 = false;
    const std::string head = FileHead(file, markedUtf8);
    size_t headAt = 0;
    // Blank lines before the first text are passed over when the delimiter is chosen. A head of
    // only line ends, or an empty file, falls back to ','.
    const size_t firstText = head.find_first_not_of("\r\n");
    const char delimiter =
        firstText == std::string::npos ? ',' : ChooseDelimiter(std::string_view(head).substr(firstText));
    velcore::CsvScanner scanner(
        [&]() -> int {
            // The head bytes were already taken from the stream, so they are replayed before
            // reading goes on. The unsigned char cast keeps high bytes from turning negative and
            // looking like EOF.
            if (headAt < head.size()) return static_cast<unsigned char>(head[headAt++]);
            return file.get();
        },
        {delimiter, SIZE_MAX});

    // Row 0 holds the titles, so the search for a free row starts at 1.
    size_t row = NextEmptyRow(grid, 1, firstColumn, endColumn);
    std::vector<std::string> values;
    std::string value;
    bool rowEnd = true, more = true;
    while (more) {
        values.clear();
        bool endOfData = false;
        while ((more = scanner.Next(value, rowEnd))) {
            // Only an unquoted first value ends the data; a quoted one that begins with the marker
            // byte loads as text.
            if (values.empty() && !scanner.Quoted() && value.starts_with(kEndOfData)) {
                endOfData = true;
                break;
            }
            // Values beyond the loaded columns are still scanned up to the row end, but they are
            // dropped and not checked for TABs; e.g. columns 0 to 1 keep two values and drop a
            // third.
            const bool kept = values.size() < endColumn - firstColumn;
            if (scanner.Unclosed())
                load.layout = DelimitedLayout::kUnclosedQuote;
            else if (kept && !scanner.Quoted() && value.find('\t') != std::string::npos)
                load.layout = DelimitedLayout::kTabSeparated;
            if (load.layout != DelimitedLayout::kExpected) {
                load.problemLine = scanner.ValueLine();
                break;
            }
            if (kept) values.push_back(std::move(value));
            if (rowEnd) break;
        }
        // A layout problem leaves its row unwritten and keeps the earlier rows. When the scanner
        // ends before this row got any value, nothing is written.
        if (endOfData || load.layout != DelimitedLayout::kExpected || (!more && values.empty())) break;
        // The limit is checked before writing and again after stepping to the next free row, so no
        // row at rowLimit or beyond is filled.
        if (row >= rowLimit) {
            load.full = true;
            break;
        }
        while (grid.DataRows() < row) grid.AddRow();
        RowAsUtf8(values, markedUtf8);
        for (size_t i = 0; i < values.size(); ++i)
            grid.SetCell(row, firstColumn + i, std::string(velcore::SpreadsheetUnguardedCell(values[i])));
        ++load.rowsRead;
        row = NextEmptyRow(grid, row + 1, firstColumn, endColumn);
        if (row >= rowLimit) {
            load.full = true;
            break;
        }
    }
    // The grid keeps an empty row at its end for typing.
    if (grid.DataRows() == 0 || !RowEmpty(grid, grid.DataRows(), firstColumn, endColumn)) grid.AddRow();

    // A full load warns only about the limit, never also that the file could not be loaded.
    if (load.full) prompter.Warn(std::string(kMaximumRowsReached));
    // A read that failed part way keeps its rows but is no success; a layout
    // problem is the caller's to tell.
    else if (load.layout == DelimitedLayout::kExpected && (load.rowsRead == 0 || file.bad()))
        prompter.Warn(std::string(kLoadFileFailed));
    return load;
}
