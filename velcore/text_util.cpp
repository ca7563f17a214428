// The small text and file helpers velcore's files share.
#include "text_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velcore {

size_t Utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

std::string CutFileName(std::string_view name, size_t maxBytes) {
    if (name.size() <= maxBytes) return std::string(name);
    // The longest ending after a name's last dot that a cut keeps as its
    // extension, the dot included.
    constexpr size_t kMaxExtension = 16;
    const size_t dot = name.rfind('.');
    const size_t extSize = dot == std::string_view::npos ? 0 : name.size() - dot;
    const bool keepExt = dot != std::string_view::npos && dot > 0 && extSize > 1 && extSize <= kMaxExtension &&
                         extSize < maxBytes && name.find(' ', dot) == std::string_view::npos;
    const std::string_view ext = keepExt ? name.substr(dot) : std::string_view();
    const std::string_view base = name.substr(0, Utf8Prefix(name, maxBytes - ext.size()));
    const size_t end = base.find_last_not_of(" .");
    // Nothing of the base left: the name's own beginning says more than the
    // extension alone.
    if (end == std::string_view::npos) return std::string(name.substr(0, Utf8Prefix(name, maxBytes)));
    return std::string(base.substr(0, end + 1)) + std::string(ext);
}

size_t CopyOut(std::string_view text, char* out, size_t cap) {
    if (!out || cap == 0) return 0;
    const size_t n = Utf8Prefix(text, cap - 1);
    if (n) std::memmove(out, text.data(), n);
    out[n] = '\0';
    return n;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' ||
                           keep.find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

size_t DecodeQuotedPrintable(char* text, size_t length, bool underscoreIsBlank) {
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        if (text[in] == '=' && in + 2 < length) {
            const int high = HexDigitValue(text[in + 1]);
            const int low = HexDigitValue(text[in + 2]);
            if (high >= 0 && low >= 0) {
                text[out++] = static_cast<char>(high * 16 + low);
                in += 2;
                continue;
            }
        }
        text[out++] = underscoreIsBlank && text[in] == '_' ? ' ' : text[in];
    }
    return out;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

long long CopyFile(const char* from, const char* to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    struct stat source {}, target {};
    // Copying a file onto itself would truncate it first.
    if (fstat(in, &source) == 0 && stat(to, &target) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino) {
        close(in);
        return source.st_size;
    }
    const int out = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        close(in);
        return -1;
    }
    long long total = 0;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) {
            ok = false;
            break;
        }
        total += n;
    }
    close(in);
    if (close(out) != 0) ok = false;
    return ok ? total : -1;
}

bool ReplaceFile(const char* from, const char* to) {
    const std::string aside = std::string(to) + ".old";
    const bool hadOld = std::rename(to, aside.c_str()) == 0;
    if (!hadOld && errno != ENOENT) return false;
    bool placed = std::rename(from, to) == 0;
    if (!placed && errno == EXDEV) {
        placed = CopyFile(from, to) >= 0;
        if (placed) std::remove(from);
        else std::remove(to);
    }
    if (hadOld) {
        if (placed) std::remove(aside.c_str());
        else std::rename(aside.c_str(), to);
    }
    return placed;
}

}  // namespace velcore
