/*
 * Every conversion goes through Convert, an iconv pass into a string sized generously and then
 * trimmed to the bytes produced. Each public function then copies that result into the caller's
 * buffer or its own static one, cutting at a character boundary. gOpenFiles is shared by
 * CountedFopen and CountedFclose, so the count stays right only when both are used.
 */
#include "module_text.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kDefaultCapacity = 256;
constexpr size_t kAnsiWideCap = 16500;
int gOpenFiles = 0;

// Converts Bytes from one encoding into another through iconv; false when
// the input is not valid in its encoding.
bool Convert(const char* to, const char* from, const char* bytes, size_t size, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Each conversion used here at most doubles the byte count, so 4 * size + 8 bytes always hold
    // the result.
    out.assign(size * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes);
    char* target = out.data();
    size_t inLeft = size, outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &target, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return ok;
}

size_t Utf16Length(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

size_t Utf16ToUtf8(char16_t* Text, char* Out, size_t Capacity) {
    // Capacity counts characters and limit counts bytes: Capacity 10 allows 20 bytes, terminator
    // included.
    const size_t limit = 2 * (Capacity ? Capacity : kDefaultCapacity);
    std::string utf8;
    if (!Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(Text),
                 Utf16Length(Text) * sizeof(char16_t), utf8))
        utf8.clear();
    if (utf8.size() + 1 > limit) {
        // Cut before the character that does not fit, never inside one.
        size_t cut = limit - 1;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
        utf8.resize(cut);
    }
    // With Out null, the UTF-8 result overwrites Text's own buffer.
    char* target = Out ? Out : reinterpret_cast<char*>(Text);
    std::memcpy(target, utf8.c_str(), utf8.size() + 1);
    return utf8.size() + 1;
}

size_t Utf8ToWideInPlace(char* Buffer, size_t Capacity) {
    if (!Capacity) return 0;
    std::string bytes;
    if (!Convert("UTF-16LE", "UTF-8", Buffer, std::strlen(Buffer), bytes))
        Convert("UTF-16LE", "UTF-8", "N/A", 3, bytes);
    // Counts UTF-16 units, capped at Capacity - 1 so the terminator fits.
    size_t keep = std::min(bytes.size() / 2, Capacity - 1);
    const auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    // A high surrogate whose low half was cut off is dropped as well. When keep already reaches
    // the full length, nothing was cut.
    if (keep > 0 && unit(keep - 1) >= 0xD800 && unit(keep - 1) <= 0xDBFF && keep < bytes.size() / 2)
        --keep;  // half a surrogate pair does not stay
    for (size_t i = 0; i < keep; ++i) reinterpret_cast<char16_t*>(Buffer)[i] = unit(i);
    reinterpret_cast<char16_t*>(Buffer)[keep] = 0;
    return keep * sizeof(char16_t);
}

const char16_t* AnsiToWide(const char* Text) {
    // One buffer for every caller; each call overwrites the previous result.
    static char16_t buffer[kAnsiWideCap];
    std::string bytes;
    // The result of Convert is not checked; whatever it left in bytes is copied.
    Convert("UTF-16LE", "WINDOWS-1252", Text, std::strlen(Text), bytes);
    const size_t n = std::min(bytes.size() / 2, kAnsiWideCap - 1);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    buffer[n] = 0;
    return buffer;
}

std::FILE* CountedFopen(const char* Path, const char* Mode) {
    std::FILE* file = std::fopen(Path, Mode);
    // Only opens that succeed are counted.
    if (file) ++gOpenFiles;
    return file;
}

int CountedFclose(std::FILE* File) {
    // A null stream answers EOF and leaves the count alone.
    if (!File) return EOF;
    --gOpenFiles;
    return std::fclose(File);
}

int CountedOpenFiles() { return gOpenFiles; }

int BytesEqual(const void* A, const void* B, size_t N) { return std::memcmp(A, B, N) == 0 ? 1 : 0; }
