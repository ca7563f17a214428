// The charset of a plain text part: its byte-order mark, its label, its
// bytes.
#include "plain_text_charset.h"

#include "mdat.h"
#include "reader_steps.h"
#include "rfc822_reader.h"
#include "utf8_check.h"
#include "velcore_intl.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr int kUsAscii = 20127;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kUtf8[] = "UTF-8";
constexpr char kWindows1252[] = "windows-1252";

// What the bytes of a file hold: a byte-order mark at its start, and, when
// asked, whether all of them are valid UTF-8 (the reading stops at the
// first that is not). A file that cannot be read holds neither.
struct FileBytes {
    bool bom = false;
    bool utf8 = false;
};

FileBytes LookAt(const std::string& Path, bool CheckUtf8) {
    FileBytes found;
    FILE* in = std::fopen(Path.c_str(), "rb");
    if (!in) return found;
    char head[kUtf8BomLength];
    const size_t n = std::fread(head, 1, sizeof head, in);
    found.bom = !std::ferror(in) && std::string_view(head, n).starts_with(kUtf8Bom);
    found.utf8 = CheckUtf8 && !found.bom && std::fseek(in, 0, SEEK_SET) == 0 && RestIsUtf8(in);
    std::fclose(in);
    return found;
}

}  // namespace

std::string LabelledTextCharset(const char* Charset, int CharsetMark) {
    if (CharsetMark != 0 && CharsetMark != PART_CHARSET_OF_HEADERS) return "";
    const int codePage = LineCodePage(Charset);
    if (codePage == 0) return "";
    if (CharsetMark == PART_CHARSET_OF_HEADERS && (codePage == CP_ISO_8859_1 || codePage == kUsAscii))
        return kWindows1252;
    return Charset;
}

PlainTextReading ReadPlainTextAs(const char* Charset, int CharsetMark, const std::string& Path, int Written) {
    PlainTextReading reading{LabelledTextCharset(Charset, CharsetMark)};
    // Bytes below 0x80 hold no mark and are UTF-8 as they stand.
    if (Written == BYTES_ASCII) {
        if (reading.charset.empty()) reading.charset = kUtf8;
        return reading;
    }
    const FileBytes bytes = LookAt(Path, reading.charset.empty());
    if (bytes.bom) return {kUtf8, true};
    if (reading.charset.empty()) reading.charset = bytes.utf8 ? kUtf8 : kWindows1252;
    return reading;
}
