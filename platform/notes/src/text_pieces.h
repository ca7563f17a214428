// Small text helpers of the readers of HTML styles, MIME headers and search
// formulas (ASCII rules: these texts are protocol text).
#pragma once

#include <string>
#include <string_view>

namespace notes {

// Without the blanks (spaces, tabs, line ends) at either end.
std::string_view TrimBlanks(std::string_view text);
// ASCII letters in lower case.
std::string LowerAscii(std::string_view text);

}  // namespace notes
