#include "utf16_text.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool IsHigh(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf16Decoder::Put(uint16_t unit, std::string& out) {
    if (high_ && IsLow(unit)) {
        AppendUtf8(0x10000 + ((static_cast<uint32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00), out);
        high_ = 0;
        return;
    }
    Finish(out);
    if (IsHigh(unit)) high_ = unit;
    else AppendUtf8(IsLow(unit) ? kReplacement : unit, out);
}

void Utf16Decoder::Finish(std::string& out) {
    if (high_) AppendUtf8(kReplacement, out);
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
