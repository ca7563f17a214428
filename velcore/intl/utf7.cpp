// The base64 runs of UTF-7 text ("+ADw-" for '<'), as HTML bodies stored in
// UTF-7 carry them, and of modified UTF-7 (RFC 3501, section 5.1.3), as
// mailbox names carry them ("&AMQ-"): UTF-16 in a base64 alphabet whose
// 63rd character is ',' there instead of '/', without padding.
#include "velcore.h"
#include "velcore_intl.h"

#include "utf8_append.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Sextet(char c, char last = '/') {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == last) return 63;
    return -1;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-16 units of a modified-UTF-7 run; false when it is not one.
bool ModifiedUnits(const char* text, std::vector<uint32_t>& units) {
    uint32_t bits = 0;
    int held = 0;
    for (const char* p = text; *p; ++p) {
        const int sextet = Sextet(*p, ',');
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

bool StrictUnitsToUtf8(const std::vector<uint32_t>& units, std::string& out) {
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit == 0 || IsLowSurrogate(unit)) return false;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == units.size() || !IsLowSurrogate(units[i + 1])) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        velcore::AppendUtf8(out, unit);
    }
    return true;
}

}  // namespace

int com_decode_ut7(const char* Run, size_t Length, char* Out, size_t OutCap) {
    if (!Run || !Out || OutCap == 0) return -1;
    std::string text;
    unsigned bits = 0;
    int count = 0;
    char32_t high = 0;  // a high surrogate waiting for its low half
    for (size_t i = 0; i < Length; ++i) {
        const int v = Sextet(Run[i]);
        if (v < 0) return -1;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count < 16) continue;
        count -= 16;
        const char32_t unit = (bits >> count) & 0xFFFF;
        bits &= (1u << count) - 1;
        if (high && unit >= 0xDC00 && unit <= 0xDFFF) {
            velcore::AppendUtf8(text, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high) velcore::AppendUtf8(text, 0xFFFD);
        high = 0;
        if (unit >= 0xD800 && unit <= 0xDBFF) high = unit;
        else velcore::AppendUtf8(text, unit);
    }
    if (high) velcore::AppendUtf8(text, 0xFFFD);
    if (text.size() >= OutCap) return -1;
    std::memcpy(Out, text.data(), text.size());
    Out[text.size()] = '\0';
    return static_cast<int>(text.size());
}

VELCORE_API int decode_modified_ut7(char* Text, size_t TextCap) {
    if (!Text) return 0;
    std::vector<uint32_t> units;
    std::string decoded;
    if (!ModifiedUnits(Text, units) || !StrictUnitsToUtf8(units, decoded) || decoded.size() >= TextCap)
        return 0;
    std::memcpy(Text, decoded.c_str(), decoded.size() + 1);
    return 1;
}
