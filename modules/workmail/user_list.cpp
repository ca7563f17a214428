/*
 * Turns a UTF-16 listing of "Name : value" lines into "address;address;name" lines. Utf16Lines
 * decodes one unit at a time and yields UTF-8 lines. WriteUserList keeps the latest DisplayName
 * value and emits it with each PrimarySmtpAddress. It stops at the first failed write and reports
 * read and write errors together.
 */
#include "user_list.h"

#include "mapi/mapi_text.h"
#include "velcore.h"

#include <cstdio>
#include <string>

namespace {

// Reads UTF-16 lines (little-endian unless a byte-order mark says otherwise)
// as UTF-8, without their CR and LF.
class Utf16Lines {
public:
    explicit Utf16Lines(FILE* in) : in_(in) {
        // The first two bytes are either a byte-order mark, which is consumed, or the first code
        // unit, which is read little-endian and held in pending_. A file under two bytes leaves
        // pending_ at -1, so the first Next returns false.
        const int a = std::fgetc(in_), b = std::fgetc(in_);
        if (a == 0xFE && b == 0xFF) bigEndian_ = true;
        else if (!(a == 0xFF && b == 0xFE)) pending_ = (a == EOF || b == EOF) ? -1 : Unit(a, b);
    }

    bool Next(std::string& line) {
        std::u16string units;
        int unit = Take();
        if (unit < 0) return false;
        // CR is dropped wherever it appears, not only before LF. A last line without LF is still
        // returned. A trailing odd byte is lost.
        for (; unit >= 0 && unit != '\n'; unit = Take())
            if (unit != '\r') units += static_cast<char16_t>(unit);
        line = mapi::Utf16ToUtf8(units);
        return true;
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
    // Skips the colon and the single character after it. "DisplayName : Ann" gives "Ann". When
    // fewer than two characters follow the colon, the result is empty.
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
        // The checks are prefix matches at position 0, so "DisplayNameX : y" counts as a
        // DisplayName line too.
        if (line.rfind("DisplayName", 0) == 0) {
            displayName = ValueOf(line);
        } else if (line.rfind("PrimarySmtpAddress", 0) == 0) {
            const std::string address = ValueOf(line);
            written = std::fprintf(out, "%s;%s;%s\n", address.c_str(), address.c_str(), displayName.c_str()) >= 0;
            // Clearing here means a mailbox with no DisplayName line of its own gets an empty
            // name, not the previous mailbox's name.
            displayName.clear();
        }
    }
    const bool readOk = !std::ferror(in);
    std::fclose(in);
    // The call sits on the left of &&, so fflush, and fclose on the next line, run even after a
    // failed fprintf.
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!readOk || !written) com_Log("VL Error: unable to write user list %s", OutputFile);
    return readOk && written ? 1 : 0;
}
