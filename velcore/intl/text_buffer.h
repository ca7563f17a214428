// Small text helpers of the intl services: bounded copies that never split a
// UTF-8 character, case-insensitive comparison and UTF-8 validation.
#pragma once

#include "text_util.h"

#include <cstddef>
#include <string_view>

namespace velcore_intl {

using velcore::EqualsNoCase;
using velcore::StartsWithNoCase;

// The longest prefix of text (at most cap - 1 bytes) that ends on a UTF-8
// character boundary.
size_t Utf8PrefixLength(std::string_view text, size_t cap);

// Copies text into out (capacity cap, terminator included), cut at a UTF-8
// character boundary when it does not fit. Returns the bytes copied.
size_t CopyText(char* out, size_t cap, std::string_view text);

bool IsValidUtf8(std::string_view text);

}  // namespace velcore_intl
