// Counted UTF-16 system strings (BSTR): the library allocates them, the
// caller frees them with SysFreeString. The length in characters sits in the
// four bytes before the first character and the text is followed by a zero
// character, so a BSTR also reads as a plain zero-terminated string. A null
// BSTR stands for the empty string.
#pragma once

#include <string>
#include <string_view>

#include "com_result.h"

namespace com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// Null when out of memory.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, unsigned length);  // text may be null: zeros
void SysFreeString(BSTR text);
unsigned SysStringLen(BSTR text);

// Owns one string: freed when the holder goes. Out arguments take &bstr.p.
struct Bstr {
    BSTR p = nullptr;
    Bstr() = default;
    explicit Bstr(BSTR owned) : p(owned) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(p); }
};

// Strings not yet freed, in this process.
long LiveStrings();

// The whole string as a view (length from the prefix, so it may hold zeros).
inline std::u16string_view View(BSTR text) { return {text ? text : u"", SysStringLen(text)}; }

// UTF-8 to and from UTF-16; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace com
