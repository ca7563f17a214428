// A decoder of list member streams of the tests' own, written from the
// stream's layout rather than from the module's reader.
#pragma once

#include "mapi/mapi.h"
#include "mapi/mapi_text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mapi_testing {

inline uint32_t U32At(const std::vector<mapi::BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The members of a member stream by its layout: a 28-byte header (count at
// 12, the half block sum at 16 and 20), per member a length n, an entry id
// of n bytes, n again, the same id, a zero length; 8 zero bytes at the end.
// The UTF-16 strings of each id after its 24-byte header.
struct Decoded {
    uint32_t count = 0, half1 = 0, half2 = 0, halfSum = 0;
    std::vector<std::vector<std::string>> members;  // name, type, address
    bool wellFormed = true;
};
inline Decoded DecodeStream(const std::vector<mapi::BYTE>& b) {
    Decoded d;
    if (b.size() < 36) {
        d.wellFormed = false;
        return d;
    }
    d.count = U32At(b, 12);
    d.half1 = U32At(b, 16);
    d.half2 = U32At(b, 20);
    size_t at = 28;
    for (uint32_t i = 0; i < d.count; ++i) {
        if (at + 4 > b.size() || at + 12 + 2 * static_cast<size_t>(U32At(b, at)) > b.size()) {
            d.wellFormed = false;
            return d;
        }
        const uint32_t n = U32At(b, at);
        const std::vector<mapi::BYTE> id(b.begin() + at + 4, b.begin() + at + 4 + n);
        d.wellFormed = d.wellFormed && U32At(b, at + 4 + n) == n &&
                       std::equal(id.begin(), id.end(), b.begin() + at + 8 + n) && U32At(b, at + 8 + 2 * n) == 0 &&
                       id[4] == 0x81 && id[22] == 0x01 && id[23] == 0x90;
        std::vector<std::string> texts;
        std::u16string text;
        for (size_t p = 24; p + 1 < id.size(); p += 2) {
            const char16_t c = static_cast<char16_t>(id[p] | id[p + 1] << 8);
            if (c) {
                text += c;
            } else {
                texts.push_back(mapi::Utf16ToUtf8(text));
                text.clear();
            }
        }
        d.members.push_back(texts);
        d.halfSum += n + 6;
        at += 2 * n + 12;
    }
    d.wellFormed = d.wellFormed && at + 8 == b.size() && std::all_of(b.end() - 8, b.end(), [](mapi::BYTE x) { return !x; });
    return d;
}


}  // namespace mapi_testing
