// Texts as the database keeps them: LMBCS through ICU's "LMBCS-1".
#pragma once

#include <string>
#include <string_view>

namespace notes {

// UTF-8 to LMBCS bytes; false on an invalid UTF-8 sequence.
bool Utf8ToLmbcs(std::string_view utf8, std::string* lmbcs);
// LMBCS bytes to UTF-8; false on an invalid LMBCS sequence.
bool LmbcsToUtf8(std::string_view lmbcs, std::string* utf8);
// UTF-16 (native order) to LMBCS and back.
bool Utf16ToLmbcs(std::u16string_view utf16, std::string* lmbcs);
bool LmbcsToUtf16(std::string_view lmbcs, std::u16string* utf16);

}  // namespace notes
