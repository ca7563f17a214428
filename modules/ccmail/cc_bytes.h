// Little-endian numbers and the type-length-value items of plain archive blocks.
#pragma once

#include "little_endian.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct CcItem {
    int type;
    const unsigned char* value;
    int length;
    // Text values end at their first NUL, within their length.
    std::string Text() const {
        const char* v = reinterpret_cast<const char*>(value);
        return std::string(v, strnlen(v, static_cast<size_t>(length)));
    }
};

// Calls Take(item) for each item of Block[0, Size): a type byte, a signed
// length byte, the value. A negative length, or a value that would run past
// the block, ends the list. True when the items fill the block to its end.
template <typename F>
bool WalkCcItems(const unsigned char* Block, size_t Size, F&& Take) {
    size_t at = 0;
    while (at + 2 <= Size) {
        const int length = static_cast<signed char>(Block[at + 1]);
        if (length < 0 || at + 2 + static_cast<size_t>(length) > Size) return false;
        Take(CcItem{Block[at], Block + at + 2, length});
        at += 2 + static_cast<size_t>(length);
    }
    return at == Size;
}

inline bool CcItemsFill(const unsigned char* Block, size_t Size) {
    return WalkCcItems(Block, Size, [](const CcItem&) {});
}
