/*
 * Converts between raw bytes and hexadecimal text. HexText writes two upper-case digits per byte,
 * high nibble first, and HexBytes reverses that, accepting digits of either case.
 */
#include "hex.h"

#include <cctype>

namespace mapi {

std::string HexText(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // Byte 0xA7 gives digits[10] then digits[7], so the text is "A7".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool HexBytes(const std::string& text, std::string* bytes) {
    if (text.size() % 2) return false;
    auto nibble = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    };
    bytes->clear();
    for (size_t k = 0; k < text.size(); k += 2) {
        // Both characters are checked before the nibble lambda runs, so it only ever sees hex
        // digits. Odd-length text is refused before *bytes is cleared; a bad pair leaves *bytes
        // holding the pairs decoded before it.
        if (!std::isxdigit(static_cast<unsigned char>(text[k])) || !std::isxdigit(static_cast<unsigned char>(text[k + 1])))
            return false;
        bytes->push_back(static_cast<char>(nibble(text[k]) * 16 + nibble(text[k + 1])));
    }
    return true;
}

}  // namespace mapi
