// Texts of the items being written, each converted into a buffer of its own
// so that the record stays as it was read (a record may be written again:
// after a PST roll-over, or as another list version).
#pragma once

#include "mdat.h"

#include <string>

// UTF-8 as UTF-16, at most MaxChars characters; a byte sequence that is not
// UTF-8 becomes U+FFFD, and the text around it stays.
std::u16string WideText(const std::string& Utf8, size_t MaxChars);

// UTF-8 in the given code page (0 or an unknown code page keeps the text).
std::string CodePageText(const std::string& Utf8, int CodePage);

// Lower-case text, ASCII letters only.
std::string LowerAscii(std::string Text);

// The record's notes whole (its last text part, read through velcore);
// empty when it has none.
std::string RecordNotes(mdat* Record, const char* WorkDir);
