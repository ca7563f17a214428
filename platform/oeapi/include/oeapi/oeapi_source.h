// Source texts as the store API carries them: one character per byte.
#pragma once

#include <string>
#include <string_view>

#include "com/com_string.h"

namespace oeapi {

// A new BSTR holding each byte as one character; null when out of memory.
com::BSTR SourceFromBytes(std::string_view bytes);

// Appends the characters of a source chunk as bytes; false when one is above
// 255 (not a byte).
bool AppendSourceBytes(com::BSTR chunk, std::string* bytes);

}  // namespace oeapi
