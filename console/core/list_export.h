// Exporting a list of the lists window to a text file for editing in a
// spreadsheet: grid rows as cells each followed by ';', lists one item a
// line, CR LF line ends, UTF-8 without a byte-order mark. A cell or line that
// a spreadsheet would run as a formula gets an apostrophe before it
// (velcore::SpreadsheetSafeCell), which the lists' loaders take off again: a
// row loaded back keeps each value in its column, as it was.
#pragma once

#include "configuration.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class ExportedList { kConvert, kExclude, kFolderMap, kTranslation, kBatch };

inline constexpr std::string_view kExportFileName = "export.csv";
inline constexpr std::string_view kExportFilter = "Comma Separated (*.csv)|*.csv|All Files (*.*)|*.*";
inline constexpr std::string_view kExportOverwriteQuestion = "File already exists - overwrite?";
inline constexpr std::string_view kExportCannotOpen = "Cannot open file";

// A grid row's line: the cells up to the last filled one, each followed by
// ';', so an empty cell between filled ones stays an empty field; each cell
// as DelimitedField writes it. Empty for a row without a filled cell.
std::string ExportRowLine(std::span<const std::string> cells);

// The lines of a list, without line ends: the batch grid's variables, the
// folder map's and the translation table's pairs, the exclude list's
// non-empty lines, and the mail convert list (the free-text folders while
// they are in use, else the folders of the check list).
std::vector<std::string> ExportLines(const Configuration& configuration, ExportedList list);

// Writes the lines, each ended by CR LF; an existing file is replaced only
// once the new one is complete. Empty when done; kExportCannotOpen when the
// file could not be started; otherwise why the write failed.
std::string WriteExport(const std::string& path, const std::vector<std::string>& lines);

// "%d lines have been exported".
std::string ExportedMessage(size_t lines);
