// Text forms of the MAPI stand-in: UTF-8 at rest, UTF-16 for Unicode values,
// and the Western 8-bit code page (windows-1252) for 8-bit values. A
// PT_STRING8 value asked for as PT_UNICODE (or the other way) goes through
// these conversions.
#pragma once

#include "com/com_string.h"

#include <string>
#include <string_view>

namespace mapi {

// UTF-8 and UTF-16 convert as the COM strings do; bytes that are not UTF-8
// become U+FFFD.
using com::Utf16ToUtf8;
using com::Utf8ToUtf16;
std::string AnsiToUtf8(std::string_view text);
// Characters the code page lacks become '?'.
std::string Utf8ToAnsi(std::string_view text);

// UTF-16 texts as the little-endian bytes of a Unicode property stream.
std::string Utf16ToBytes(std::u16string_view text);
std::u16string BytesToUtf16(std::string_view bytes);

}  // namespace mapi
