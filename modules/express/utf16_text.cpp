/*
 * Turns UTF-16 code units into UTF-8, holding a high surrogate in Utf16Decoder until the next unit
 * shows whether it pairs; CopyUtf16AsUtf8 feeds it two bytes at a time and writes out at every
 * 4096 bytes.
 */
#include "utf16_text.h"

#include "utf8_append.h"

namespace {

using velcore::AppendUtf8;

bool IsHigh(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf16Decoder::Put(uint16_t unit, std::string& out) {
    if (high_ && IsLow(unit)) {
        // For D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00));
        high_ = 0;
        return;
    }
    // A pending high surrogate not followed by a low one is flushed before this unit.
    Finish(out);
    if (IsHigh(unit)) high_ = unit;
    else AppendUtf8(out, unit);  // a lone low surrogate becomes U+FFFD
}

void Utf16Decoder::Finish(std::string& out) {
    if (high_) AppendUtf8(out, high_);  // U+FFFD
    high_ = 0;
}

bool CopyUtf16AsUtf8(FILE* in, bool bigEndian, FILE* out) {
    Utf16Decoder decoder;
    std::string text;
    unsigned char bytes[2];
    while (std::fread(bytes, 1, 2, in) == 2) {
        decoder.Put(static_cast<uint16_t>(bigEndian ? bytes[0] << 8 | bytes[1] : bytes[1] << 8 | bytes[0]), text);
        if (text.size() >= 4096) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
            text.clear();
        }
    }
    decoder.Finish(text);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}
