// The enabled-options text: the switches the option table enables, under the
// headings they belong to, with the values of the switches that carry secrets
// hidden. The options summary window shows and exports it; vldcat prints the
// same values.
#pragma once

#include "option_table.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kHiddenValue = "*****";
inline constexpr std::string_view kEnabledOptionsHeading = "The following options are enabled:";
// The file name the summary's export offers.
inline constexpr std::string_view kEnabledOptionsFileName = "Migration Options.txt";

// The tokens of a switch string ('^' after each) with the value after each
// secret-carrying switch shown as "*****".
std::string MaskedSwitchTokens(std::string_view switchString);

// The value an enabled row shows: "*****" for a secret-carrying switch with a
// value; for the free-text row its text, or, when that text gives a
// secret-carrying switch, its switches and values joined by blanks with the
// secrets hidden; else the row's value.
std::string ShownOptionValue(const OptionRow& row, const OptionTable& table);

// The lines of the text: the heading line, then for each heading row that an
// enabled row follows before the next heading row an empty line, "<name>:"
// and an empty line, and for each enabled row "   <name> (<switch>)", or
// "   <name> (<switch> <value>)" when it has a value. The free-text row's
// switch shows as an empty text.
std::vector<std::string> EnabledOptionsLines(const OptionTable& table);

// Writes the lines to path, each ended by a line feed, in UTF-8. An existing
// file is replaced only once the new one is fully written. Empty when done;
// otherwise why not.
std::string ExportEnabledOptions(const std::string& path, const std::vector<std::string>& lines);
