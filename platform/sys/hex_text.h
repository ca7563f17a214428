// Bytes as hexadecimal text and back, for check values, store and profile
// files, seed and dump JSON and digests.
#pragma once

#include <string>
#include <string_view>

namespace sys {

enum class HexCase { kLower, kUpper };

std::string HexText(std::string_view bytes, HexCase letters = HexCase::kLower);
// False for text of odd length or with a character that is no hex digit.
bool HexBytes(std::string_view text, std::string* bytes);

}  // namespace sys
