// Copying texts into a caller's buffer of a given capacity.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace notes {

// The longest prefix of utf8 with at most max bytes that ends on a UTF-8
// character boundary.
size_t Utf8Prefix(std::string_view utf8, size_t max);

// The longest prefix of an LMBCS text with at most max bytes that does not
// split a group: a byte below 0x20 other than NUL opens a group of 2 or 3.
size_t LmbcsPrefix(std::string_view lmbcs, size_t max);

// Copies text into buffer (capacity bytes with its NUL), cut by prefix;
// the length copied. Nothing is written when capacity is 0.
size_t CopyText(std::string_view text, char* buffer, size_t capacity,
                size_t (*prefix)(std::string_view, size_t) = LmbcsPrefix);

}  // namespace notes
