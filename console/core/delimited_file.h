// Reading delimited text files into the lists window's grids (folder map,
// translation table, batch data) and, through the same reader, the
// command line's batch data file. One pass over the file, one row held at a
// time.
#pragma once

#include "console_prompter.h"

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

inline constexpr std::string_view kOpenFileFailed = "Unable to open file";
inline constexpr std::string_view kLoadFileFailed = "Unable to load file";
inline constexpr std::string_view kMaximumRowsReached = "Maximum rows reached";

// A grid that a delimited file fills. Row 0 holds the titles; data rows
// start at 1. Columns are the grid's own numbers.
class DelimitedGrid {
public:
    virtual ~DelimitedGrid() = default;
    // The data rows the grid holds.
    virtual size_t DataRows() const = 0;
    // Adds one empty row at the end.
    virtual void AddRow() = 0;
    virtual bool CellEmpty(size_t row, size_t column) const = 0;
    virtual void SetCell(size_t row, size_t column, std::string text) = 0;
};

// Reads one line whatever its length, without its line end (LF or CR LF;
// every trailing CR and LF goes). False at the end of the file.
bool ReadTextLine(std::istream& in, std::string& line);

// A line of a text file as UTF-8: kept when it is valid UTF-8; otherwise
// read as Windows-1252, or, in a file marked UTF-8, with its bad bytes
// replaced.
std::string TextLineAsUtf8(const std::string& line, bool markedUtf8);

// The position of the first delimiter of text that is outside double quotes
// (each quote opens or closes a quoted stretch), or npos.
size_t FindUnquoted(std::string_view text, char delimiter);

// A value as a field of a delimited file that LoadDelimitedFile reads back as
// it stood: with an apostrophe before it when a spreadsheet would take it for
// a formula (velcore::SpreadsheetSafeCell), and between double quotes, each
// quote doubled, when it holds ';', ',', '"' or a line break.
std::string DelimitedField(std::string_view value);

// The delimiter of a file, from its first data line: ';' when it holds more
// semicolons than commas outside double quotes, else ','.
char ChooseDelimiter(std::string_view firstLine);

// How a file departs from the layout LoadDelimitedFile reads.
enum class DelimitedLayout {
    kExpected,
    kTabSeparated,   // a value outside double quotes holds a TAB
    kUnclosedQuote,  // a double quote opens a value and is never closed
};

struct DelimitedLoad {
    // Rows read (an empty line gives an empty row).
    size_t rowsRead = 0;
    // The row limit stopped the load.
    bool full = false;
    // A layout not expected stopped the load at problemLine (from 1): the
    // rows before it stay, that row and the rest are not loaded.
    DelimitedLayout layout = DelimitedLayout::kExpected;
    int problemLine = 0;
};

// Why the load stopped, for the user, when its layout was not the one
// expected, else empty. `file` names the file ("The batch data file
// users.txt"), `lineHolds` what one of its lines holds ("one job's values of
// $VAR1 to $VAR8").
std::string DelimitedLayoutProblem(const DelimitedLoad& load, std::string_view file,
                                   std::string_view lineHolds);

// Loads the rows of a delimited file into columns firstColumn to
// endColumn - 1 of the grid, one row each. The file is read as RFC 4180 has
// it (velcore::CsvScanner): a value between double quotes may hold the
// delimiter, line breaks and doubled quotes, so one row may span lines.
// Blanks are kept as written, around a value too. Values beyond endColumn
// are dropped; a row whose
// first value begins with the byte 0x01 ends the data. A row whose loaded
// columns hold a value is never written: the load starts at the first row
// whose loaded columns are empty and steps over filled rows. Rows stop
// before rowLimit ("Maximum rows reached"; the rows read stay). A file
// without a data row, or whose reading fails, gives "Unable to load file". A
// value outside quotes that holds a TAB (a TAB-separated file) or a quote
// never closed stops the load at its row, and the result says so
// (DelimitedLayoutProblem); the caller tells the user. A leading UTF-8
// byte-order mark makes the file UTF-8; without one a row is UTF-8 when its
// values are valid UTF-8, else Windows-1252. Cells are stored as UTF-8,
// without the apostrophe the lists' export puts before a cell a spreadsheet
// would take for a formula (velcore::SpreadsheetUnguardedCell).
DelimitedLoad LoadDelimitedFile(std::istream& file, DelimitedGrid& grid, size_t firstColumn,
                                size_t endColumn, size_t rowLimit, ConsolePrompter& prompter);
