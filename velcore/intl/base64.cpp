#include "base64.h"

#include "text_util.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace velcore_intl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void Base64Decoder::Feed(std::string_view text, std::string& out) {
    for (const char c : text) {
        if (c == '=') {
            // Padding: whatever full bytes the group holds are already out.
            bits_ = 0;
            count_ = 0;
            continue;
        }
        const int sextet = SextetOf(c);
        if (sextet < 0) continue;
        bits_ = (bits_ << 6) | static_cast<unsigned>(sextet);
        ++count_;
        // Two sextets complete the first byte, three the second, four the
        // third: the newest byte sits 4, 2 or 0 bits above the bottom.
        if (count_ >= 2) out.push_back(static_cast<char>((bits_ >> ((4 - count_) * 2)) & 0xFF));
        if (count_ == 4) {
            bits_ = 0;
            count_ = 0;
        }
    }
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Decode_MimeLine(char* text) {
    if (!text) return 0;
    std::string bytes;
    Base64Decoder decoder;
    decoder.Feed(text, bytes);
    // Decoded data is never longer than its text, so it fits in place.
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

int com_convert_base64(const char* path, const char* workDir) {
    if (!path || !workDir) return -1;
    std::string workPath = std::string(workDir) + "b64XXXXXX";
    const int fd = mkstemp(workPath.data());
    if (fd < 0) return -1;
    FILE* out = fdopen(fd, "wb");
    FILE* in = std::fopen(path, "rb");
    bool ok = out && in;
    if (ok) {
        Base64Decoder decoder;
        char Chunk[8192];
        std::string bytes;
        size_t got;
        while (ok && (got = std::fread(Chunk, 1, sizeof Chunk, in)) > 0) {
            bytes.clear();
            decoder.Feed(std::string_view(Chunk, got), bytes);
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        }
        ok = ok && !std::ferror(in);
    }
    if (in) std::fclose(in);
    if (out) ok = (std::fclose(out) == 0) && ok;
    else close(fd);
    // The work directory may lie on another file system than the file.
    if (ok && std::rename(workPath.c_str(), path) != 0) ok = velcore::CopyFile(workPath.c_str(), path) >= 0;
    std::remove(workPath.c_str());
    return ok ? 0 : -1;
}
