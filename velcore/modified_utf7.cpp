// Modified UTF-7 (RFC 3501, section 5.1.3): UTF-16 in a base64 alphabet
// whose 63rd character is ',' instead of '/', without padding.
#include "utf8_append.h"
#include "velcore.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// '/' and '=' give -1, so standard base64 and its padding are rejected.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == ',') return 63;
    return -1;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Each 16 accumulated bits emit one UTF-16 unit: "AGE" gives 18 bits, and after 'E' held is 2 and
// bits>>2 is 0x61 ('a'), leaving 2 zero bits. An empty input or any padding that is not zero
// fails.
bool DecodeUnits(const char* text, std::vector<uint32_t>& units) {
    uint32_t bits = 0;
    int held = 0;
    for (const char* p = text; *p; ++p) {
        const int sextet = SextetOf(*p);
        if (sextet < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(sextet);
        held += 6;
        if (held >= 16) {
            held -= 16;
            units.push_back((bits >> held) & 0xFFFF);
        }
    }
    // What is left over pads the last unit: fewer than 6 bits, all zero.
    return held < 6 && (bits & ((1u << held) - 1)) == 0 && !units.empty();
}

bool UnitsToUtf8(const std::vector<uint32_t>& units, std::string& out) {
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit == 0 || IsLowSurrogate(unit)) return false;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == units.size() || !IsLowSurrogate(units[i + 1])) return false;
            // A high and low pair combine, for example 0xD83D,0xDE00 into 0x1F600; a zero unit or
            // a lone surrogate fails.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        velcore::AppendUtf8(out, unit);
    }
    return true;
}

}  // namespace

VELCORE_API int decode_modified_ut7(char* Text, size_t TextCap) {
    if (!Text) return 0;
    std::vector<uint32_t> units;
    std::string decoded;
    // Decodes in place; when the UTF-8 text plus its NUL does not fit in TextCap, Text is left
    // unchanged.
    if (!DecodeUnits(Text, units) || !UnitsToUtf8(units, decoded) || decoded.size() >= TextCap)
        return 0;
    std::memcpy(Text, decoded.c_str(), decoded.size() + 1);
    return 1;
}
