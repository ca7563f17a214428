// The base64 runs of UTF-7 text ("+ADw-" for '<'), as HTML bodies stored in
// UTF-7 carry them.
#include "velcore_intl.h"

#include "utf8_append.h"

#include <cstring>
#include <string>

namespace {

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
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
