// Well-formed UTF-8 as the Unicode standard defines it (its table of
// well-formed byte sequences).
#include "utf8_check.h"

#include <vector>

void Utf8Check::Feed(std::string_view Bytes) {
    // Once a byte is wrong the rest is skipped; needed_ and the range carry over to the next Feed,
    // so a character may span pieces.
    for (size_t i = 0; i < Bytes.size() && valid_; ++i) {
        const auto c = static_cast<unsigned char>(Bytes[i]);
        if (needed_ > 0) {
            // The range holds only for the first continuation byte; it then goes back to
            // 0x80..0xBF.
            valid_ = c >= low_ && c <= high_;
            --needed_;
            low_ = 0x80;
            high_ = 0xBF;
            continue;
        }
        if (c < 0x80) continue;
        if (c >= 0xC2 && c <= 0xDF) needed_ = 1;
        else if (c >= 0xE0 && c <= 0xEF) needed_ = 2;
        else if (c >= 0xF0 && c <= 0xF4) needed_ = 3;
        else valid_ = false;
        // For example, E0 needs A0..BF next, so the overlong E0 80 80 fails.
        if (c == 0xE0) low_ = 0xA0;
        else if (c == 0xED) high_ = 0x9F;
        else if (c == 0xF0) low_ = 0x90;
        else if (c == 0xF4) high_ = 0x8F;
    }
}

bool RestIsUtf8(std::FILE* in) {
    std::vector<char> buffer(65536);
    Utf8Check check;
    // Reading stops at the first wrong byte.
    while (check.Sound()) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        // At end of file, a character cut short also gives false.
        if (got == 0) return !std::ferror(in) && check.Valid();
        check.Feed(std::string_view(buffer.data(), got));
    }
    return false;
}
