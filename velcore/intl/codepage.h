// Code pages and charset names, and conversions between them through ICU.
#pragma once

#include <string>
#include <string_view>

namespace velcore_intl {

// The Windows code page of a charset name (any alias ICU knows), 0 if none.
int CodePageOfCharset(std::string_view charset);
// The preferred MIME name of a code page, or null.
const char* CharsetOfCodePage(int codePage);

// Bytes in the charset to UTF-8 (NUL bytes too); each byte sequence that
// does not decode, or that the charset leaves unassigned, becomes U+FFFD,
// and *undecodable (when given) receives how many did. The bytes are read
// from the charset's initial state. False when the charset is unknown.
bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& utf8,
                   size_t* undecodable = nullptr);
// UTF-8 to the charset. With strict, a character the charset lacks fails the
// conversion; otherwise it becomes the charset's substitute.
bool Utf8ToCharset(std::string_view utf8, std::string_view charset, bool strict,
                   std::string& bytes);

}  // namespace velcore_intl
