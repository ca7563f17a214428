/*
 * Turns each byte into two hex digits, high half first, and parses such text back in either letter
 * case.
 */
#include "hex_text.h"

namespace sys {

std::string HexText(std::string_view bytes, HexCase letters) {
    const char* digits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        // For byte 0x3F, c >> 4 picks '3' and c & 15 picks 'f'.
        out += digits[c & 15];
    }
    return out;
}

bool HexBytes(std::string_view text, std::string* bytes) {
    if (text.size() % 2) return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        // Returns before *bytes is assigned, so on bad input the caller's string keeps its old
        // content.
        if (high < 0 || low < 0) return false;
        // For "3F": 3 * 16 + 15 = 63.
        out += static_cast<char>(high * 16 + low);
    }
    *bytes = std::move(out);
    return true;
}

}  // namespace sys
