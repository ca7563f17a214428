// Bytes as lower-case hexadecimal text and back (ID files, seed and dump).
#pragma once

#include <string>

namespace notes {

std::string HexText(const std::string& bytes);
// False for text of odd length or with a character that is no hex digit.
bool HexBytes(const std::string& text, std::string* bytes);

}  // namespace notes
