// System codes of older configuration files, which stored a picker's index
// instead of the system's code.
#pragma once

#include <string>
#include <string_view>

// The code that legacy index text (a number) stands for on page (0 to 7):
// 0 for nothing chosen, n for entry n of the page's table. An index beyond
// the table also means nothing chosen.
std::string LegacyCodeLookup(size_t page, std::string_view index);
