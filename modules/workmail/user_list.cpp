#include "user_list.h"

#include "velcore.h"

#include <cstdio>
#include <string>

namespace {

void AppendUtf8(std::string& out, char32_t c) {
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

// Reads UTF-16 lines (little-endian unless a byte-order mark says otherwise)
// as UTF-8, without their CR and LF. A lone surrogate becomes U+FFFD.
class Utf16Lines {
public:
    explicit Utf16Lines(FILE* in) : in_(in) {
        const int a = std::fgetc(in_), b = std::fgetc(in_);
        if (a == 0xFE && b == 0xFF) bigEndian_ = true;
        else if (!(a == 0xFF && b == 0xFE)) pending_ = (a == EOF || b == EOF) ? -1 : Unit(a, b);
    }

    bool Next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            const int unit = Take();
            if (unit < 0) return any;
            any = true;
            if (unit == '\n') return true;
            if (unit == '\r') continue;
            char32_t c = static_cast<char32_t>(unit);
            if (unit >= 0xD800 && unit < 0xDC00) {
                const int low = Take();
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
                } else {
                    c = 0xFFFD;
                    pending_ = low;
                }
            } else if (unit >= 0xDC00 && unit < 0xE000) {
                c = 0xFFFD;
            }
            AppendUtf8(line, c);
        }
    }

private:
    int Unit(int a, int b) const { return bigEndian_ ? (a << 8 | b) : (b << 8 | a); }
    int Take() {
        if (pending_ != -2) {
            const int unit = pending_;
            pending_ = -2;
            return unit;
        }
        const int a = std::fgetc(in_), b = std::fgetc(in_);
        return a == EOF || b == EOF ? -1 : Unit(a, b);
    }

    FILE* in_;
    bool bigEndian_ = false;
    int pending_ = -2;  // -2: none; -1: end of file
};

// The value after the first ':' and the blank that follows it.
std::string ValueOf(const std::string& line) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    return colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
}

}  // namespace

int WriteUserList(const char* Source, const char* OutputFile) {
    FILE* in = std::fopen(Source, "rb");
    if (!in) return 0;
    FILE* out = std::fopen(OutputFile, "w");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    Utf16Lines lines(in);
    std::string line, displayName;
    bool written = true;
    while (written && lines.Next(line)) {
        if (line.rfind("DisplayName", 0) == 0) {
            displayName = ValueOf(line);
        } else if (line.rfind("PrimarySmtpAddress", 0) == 0) {
            const std::string address = ValueOf(line);
            written = std::fprintf(out, "%s;%s;%s\n", address.c_str(), address.c_str(), displayName.c_str()) >= 0;
            displayName.clear();
        }
    }
    const bool readOk = !std::ferror(in);
    std::fclose(in);
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!readOk || !written) com_Log("VL Error: unable to write user list %s", OutputFile);
    return readOk && written ? 1 : 0;
}
