// The charset of a text or HTML body: its byte-order mark, its labels, its
// bytes.
#include "plain_text_charset.h"

#include "mdat.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "rfc822_reader.h"
#include "text_util.h"
#include "utf8_check.h"
#include "velcore_intl.h"

#include <algorithm>

namespace {

constexpr int kUsAscii = 20127;
constexpr char kUtf8[] = "UTF-8";
constexpr char kUtf16LeName[] = "UTF-16LE";
constexpr char kUtf16BeName[] = "UTF-16BE";
constexpr char kWindows1252[] = "windows-1252";
// The bytes a mark and the byte order of UTF-16 text are told from.
constexpr size_t kHeadBytes = 4096;

struct ByteOrderMark {
    const char* charset = nullptr;
    size_t length = 0;
};

ByteOrderMark MarkOf(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) return {kUtf8, 3};
    if (head.starts_with("\xFF\xFE")) return {kUtf16LeName, 2};
    if (head.starts_with("\xFE\xFF")) return {kUtf16BeName, 2};
    return {};
}

bool EndsNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && velcore::EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The byte order of UTF-16 text without a mark: the one its label names,
// else the side its zero bytes (the high halves of Latin text) fall on;
// little-endian, as Windows writes it, when they tell nothing.
const char* Utf16Order(std::string_view label, std::string_view head) {
    if (EndsNoCase(label, "le")) return kUtf16LeName;
    if (EndsNoCase(label, "be")) return kUtf16BeName;
    size_t even = 0, odd = 0;
    for (size_t i = 0; i + 1 < head.size(); i += 2) {
        even += head[i] == '\0';
        odd += head[i + 1] == '\0';
    }
    return even > odd ? kUtf16BeName : kUtf16LeName;
}

size_t FindNoCase(std::string_view text, std::string_view word, size_t from = 0) {
    for (size_t at = from; at + word.size() <= text.size(); ++at)
        if (velcore::StartsWithNoCase(text.substr(at), word)) return at;
    return std::string_view::npos;
}

std::string ReadHead(std::FILE* In) {
    std::string head(kHeadBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), In));
    return head;
}

bool Rewind(std::FILE* In) { return std::fseek(In, 0, SEEK_SET) == 0; }

// The charset the first META tag of the file declares, when known and not
// UTF-16.
std::string FileMetaCharset(std::FILE* In) {
    if (!Rewind(In)) return "";
    FileLines lines(In, kScanPiece);
    while (lines.Next() >= 0) {
        const std::string_view line = lines.Line();
        if (FindNoCase(line, "<meta") == std::string_view::npos) continue;
        const std::string named(MetaCharset(line));
        if (named.empty()) continue;
        const int codePage = LineCodePage(named.c_str());
        return codePage && !IsUtf16CodePage(codePage) ? named : "";
    }
    return "";
}

// Whether every byte from In's start on is valid UTF-8; Written answers
// when the reader noted them.
bool AllUtf8(std::FILE* In, int Written) {
    if ((Written & BYTES_CLASS) != BYTES_UNKNOWN) return (Written & BYTES_NOT_UTF8) == 0;
    return Rewind(In) && RestIsUtf8(In);
}

// Whether every byte of In decodes in Charset.
bool AllDecode(std::FILE* In, const std::string& Charset) {
    size_t undecodable = 0;
    return Rewind(In) && CopyAsUtf8(In, nullptr, Charset.c_str(), &undecodable) && undecodable == 0;
}

}  // namespace

bool IsUtf16CodePage(int CodePage) { return CodePage == kUtf16Le || CodePage == kUtf16Be; }

std::string DeclaredTextCharset(const char* Charset, int CharsetMark) {
    // "unicode" is what some stores call the UTF-16 they converted from.
    if (CharsetMark != 0 || velcore::EqualsNoCase(Charset, "unicode")) return "";
    return LineCodePage(Charset) != 0 ? Charset : "";
}

std::string SuggestedTextCharset(const char* Charset) {
    const int codePage = LineCodePage(Charset);
    if (codePage == 0 || codePage == CP_UTF8 || IsUtf16CodePage(codePage)) return "";
    if (codePage == CP_ISO_8859_1 || codePage == kUsAscii) return kWindows1252;
    return Charset;
}

TextLabel PartTextLabel(const char* Charset, int CharsetMark, bool Html, bool ScanMeta) {
    TextLabel label{DeclaredTextCharset(Charset, CharsetMark), "", Html, ScanMeta};
    if (CharsetMark == PART_CHARSET_OF_HEADERS) label.suggested = SuggestedTextCharset(Charset);
    return label;
}

std::string_view MetaCharset(std::string_view Html) {
    for (size_t at = FindNoCase(Html, "<meta"); at != std::string_view::npos; at = FindNoCase(Html, "<meta", at + 5)) {
        const std::string_view tag = Html.substr(at, Html.find('>', at) - at);
        const size_t named = FindNoCase(tag, "charset=");
        if (named == std::string_view::npos) continue;
        std::string_view value = tag.substr(named + 8);
        value.remove_prefix(std::min(value.find_first_not_of("\"' \t"), value.size()));
        return value.substr(0, value.find_first_of("\"'; \t/>"));
    }
    return {};
}

TextReading ReadTextAs(const TextLabel& Label, std::FILE* In, int Written) {
    // Bytes below 0x80 hold no mark.
    const std::string head = (Written & BYTES_CLASS) == BYTES_ASCII ? "" : ReadHead(In);
    if (const ByteOrderMark mark = MarkOf(head); mark.charset) return {mark.charset, mark.length};
    std::string declared = Label.declared;
    if (declared.empty() && Label.html && Label.scanMeta) declared = FileMetaCharset(In);
    if (!declared.empty()) {
        const int codePage = LineCodePage(declared.c_str());
        if (IsUtf16CodePage(codePage)) return {Utf16Order(declared, head)};
        if (codePage == CP_UTF8) return {kUtf8, 0, AllUtf8(In, Written)};
        return {declared};
    }
    if (AllUtf8(In, Written)) return {kUtf8, 0, true};
    if (!Label.suggested.empty() && AllDecode(In, Label.suggested)) return {Label.suggested};
    return {kWindows1252};
}
