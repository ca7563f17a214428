// Bytes as hexadecimal text and back, for check values and profile files.
#pragma once

#include <string>

namespace mapi {

std::string HexText(const std::string& bytes);  // upper case
// False for text of odd length or with a character that is no hex digit.
bool HexBytes(const std::string& text, std::string* bytes);

}  // namespace mapi
