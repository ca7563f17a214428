#include "utf8_stream.h"

#include "reader_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool RestIsUtf8(FILE* in) {
    constexpr size_t kChunk = 65536;
    constexpr size_t kLongestSequence = 4;
    // Zeros after the bytes read end a sequence the file cut short.
    std::vector<unsigned char> buffer(kChunk + 2 * kLongestSequence);
    size_t kept = 0;  // the start of a sequence the last chunk cut
    for (;;) {
        const size_t got = std::fread(buffer.data() + kept, 1, kChunk, in);
        if (got == 0 && std::ferror(in)) return false;
        const bool last = got == 0;
        const size_t end = kept + got;
        std::fill_n(buffer.begin() + end, kLongestSequence, 0);
        size_t at = 0;
        while (at < end && (last || end - at >= kLongestSequence)) {
            const size_t length = Utf8SequenceLength(buffer.data() + at);
            if (length == 0) return false;
            at += length;
        }
        if (last) return true;
        kept = end - at;
        std::memmove(buffer.data(), buffer.data() + at, kept);
    }
}
