// Appending one Unicode character to UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

namespace velcore {

// Appends the UTF-8 bytes of codePoint to out. A surrogate or a value beyond
// U+10FFFF, which UTF-8 cannot carry, becomes U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace velcore
