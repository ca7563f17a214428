// Fields of the archive's file list, "tblAllFiles.csv".
#pragma once

#include <string>
#include <string_view>

// One field as a spreadsheet or a CSV reader takes it back: quoted, quotes
// doubled, when it holds the separator, a quote or a line break; with an
// apostrophe before it when it begins as a formula would
// (velcore::SpreadsheetSafeCell).
std::string CsvField(std::string_view text, char separator);
