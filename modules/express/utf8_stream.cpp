/*
 * Feeds the file to Utf8Check in 64 KiB chunks, giving up once it stops being Sound; at the end
 * Valid decides.
 */
#include "utf8_stream.h"

#include "utf8_check.h"

#include <string_view>
#include <vector>

bool RestIsUtf8(FILE* in) {
    std::vector<char> buffer(65536);
    Utf8Check check;
    while (check.Sound()) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        if (got == 0) return !std::ferror(in) && check.Valid();
        check.Feed(std::string_view(buffer.data(), got));
    }
    return false;
}
