/*
 * Bounded UTF-8 helpers. The prefix and copy functions hand off to velcore's Utf8Prefix and
 * CopyOut, while IsValidUtf8 walks the bytes itself, one lead byte and its continuation bytes at a
 * time.
 */
#include "text_buffer.h"

#include <cstring>

namespace velcore_intl {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t Utf8PrefixLength(std::string_view text, size_t cap) {
    // A zero cap leaves no room even for the terminator, so it yields 0 without a call; otherwise
    // one byte is held back for it.
    return cap == 0 ? 0 : velcore::Utf8Prefix(text, cap - 1);
}

size_t CopyText(char* out, size_t cap, std::string_view text) {
    return velcore::CopyOut(text, out, cap);
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned min;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; }
        else return false;
        if (i + extra >= text.size()) return false;
        unsigned code = c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if (!IsContinuation(n)) return false;
            code = (code << 6) | (n & 0x3F);
        }
        // Rejects overlong forms (0xC0 0x80 decodes to 0, below its minimum of 0x80), values past
        // U+10FFFF and UTF-16 surrogate values.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace velcore_intl
