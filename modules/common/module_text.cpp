#include "module_text.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kDefaultCapacity = 256;
constexpr size_t kAnsiWideCap = 16500;
int gOpenFiles = 0;

// The code points of windows-1252's 0x80 to 0x9F; 0 where it has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Appends one code point as UTF-8.
void PutUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes UTF-8 to UTF-16; false on a malformed sequence.
bool DecodeUtf8(const unsigned char* s, std::u16string& out) {
    while (*s) {
        char32_t c = *s;
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0) return false;
        c &= more ? (0x3F >> more) : 0x7F;
        ++s;
        for (int i = 0; i < more; ++i, ++s) {
            if ((*s & 0xC0) != 0x80) return false;
            c = (c << 6) | (*s & 0x3F);
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return true;
}

}  // namespace

size_t Utf16ToUtf8(char16_t* Text, char* Out, size_t Capacity) {
    const size_t limit = 2 * (Capacity ? Capacity : kDefaultCapacity);
    std::string utf8;
    for (const char16_t* p = Text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        const size_t before = utf8.size();
        PutUtf8(c, utf8);
        if (utf8.size() + 1 > limit) {
            utf8.resize(before);
            break;
        }
    }
    char* target = Out ? Out : reinterpret_cast<char*>(Text);
    std::memcpy(target, utf8.c_str(), utf8.size() + 1);
    return utf8.size() + 1;
}

size_t Utf8ToWideInPlace(char* Buffer, size_t Capacity) {
    if (!Capacity) return 0;
    std::u16string wide;
    if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(Buffer), wide)) wide = u"N/A";
    if (wide.size() > Capacity - 1) wide.resize(Capacity - 1);
    std::memcpy(Buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return wide.size() * sizeof(char16_t);
}

const char16_t* AnsiToWide(const char* Text) {
    static char16_t buffer[kAnsiWideCap];
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(Text); *p && n < kAnsiWideCap - 1; ++p) {
        const char16_t high = *p >= 0x80 && *p < 0xA0 ? kCp1252High[*p - 0x80] : 0;
        buffer[n++] = high ? high : *p;
    }
    buffer[n] = 0;
    return buffer;
}

std::FILE* CountedFopen(const char* Path, const char* Mode) {
    std::FILE* file = std::fopen(Path, Mode);
    if (file) ++gOpenFiles;
    return file;
}

int CountedFclose(std::FILE* File) {
    if (!File) return EOF;
    --gOpenFiles;
    return std::fclose(File);
}

int CountedOpenFiles() { return gOpenFiles; }

int BytesEqual(const void* A, const void* B, size_t N) { return std::memcmp(A, B, N) == 0 ? 1 : 0; }
