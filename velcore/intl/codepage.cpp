// Code page numbers are Windows'; the conversions are ICU's. A charset name
// is matched through ICU's alias table, so "latin1", "ISO_8859-1" and
// "iso-8859-1" all find 28591.
#include "codepage.h"

#include "text_buffer.h"
#include "velcore_intl.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velcore_intl {

namespace {

struct CodePageName {
    int codePage;
    const char* name;  // the first name of a code page is the one written
};

constexpr CodePageName kCodePages[] = {
    {CP_UTF8, "utf-8"},          {65000, "utf-7"},           {1200, "utf-16le"},
    {1201, "utf-16be"},          {1200, "utf-16"},           {20127, "us-ascii"},
    {CP_ISO_8859_1, "iso-8859-1"},
    {28592, "iso-8859-2"},       {28593, "iso-8859-3"},      {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},       {28596, "iso-8859-6"},      {28597, "iso-8859-7"},
    {28598, "iso-8859-8"},       {28599, "iso-8859-9"},      {28603, "iso-8859-13"},
    {28605, "iso-8859-15"},      {874, "windows-874"},       {1250, "windows-1250"},
    {1251, "windows-1251"},      {CP_WINDOWS_1252, "windows-1252"},
    {1253, "windows-1253"},      {1254, "windows-1254"},     {1255, "windows-1255"},
    {1256, "windows-1256"},      {1257, "windows-1257"},     {1258, "windows-1258"},
    {437, "ibm437"},             {850, "ibm850"},            {852, "ibm852"},
    {866, "cp866"},              {20866, "koi8-r"},          {21866, "koi8-u"},
    {932, "shift_jis"},          {50220, "iso-2022-jp"},     {51932, "euc-jp"},
    {936, "gb2312"},             {936, "gbk"},               {54936, "gb18030"},
    {950, "big5"},               {949, "ks_c_5601-1987"},    {51949, "euc-kr"},
    {50225, "iso-2022-kr"},      {10000, "macintosh"},
    // Charsets browsers read that Windows numbers differently or not at all;
    // the numbers follow Windows' own where it has a series.
    {28600, "iso-8859-10"},      {28604, "iso-8859-14"},     {28606, "iso-8859-16"},
    {10007, "x-mac-cyrillic"},   {951, "big5-hkscs"},        {52936, "hz-gb-2312"},
};

struct CharsetLabel {
    const char* label;
    const char* charset;
};

#include "charset_labels.inc"

// The charset name of the code page that reads a label ICU does not know,
// as browsers read it; empty when no browser knows it either.
std::string_view WebLabelCharset(std::string_view label) {
    for (const CharsetLabel& row : kCharsetLabels)
        if (EqualsNoCase(label, row.label)) return row.charset;
    return {};
}

// ISO 8859-16 (Romanian and other South-East European languages), which
// ICU's data leaves out: the characters where it differs from ISO 8859-1.
constexpr std::pair<unsigned char, char16_t> kIso885916[] = {
    {0xA1, 0x0104}, {0xA2, 0x0105}, {0xA3, 0x0141}, {0xA4, 0x20AC}, {0xA5, 0x201E}, {0xA6, 0x0160},
    {0xA8, 0x0161}, {0xAA, 0x0218}, {0xAC, 0x0179}, {0xAE, 0x017A}, {0xAF, 0x017B}, {0xB2, 0x010C},
    {0xB3, 0x0142}, {0xB4, 0x017D}, {0xB5, 0x201D}, {0xB8, 0x017E}, {0xB9, 0x010D}, {0xBA, 0x0219},
    {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}, {0xBF, 0x017C}, {0xC3, 0x0102}, {0xC5, 0x0106},
    {0xD0, 0x0110}, {0xD1, 0x0143}, {0xD5, 0x0150}, {0xD7, 0x015A}, {0xD8, 0x0170}, {0xDD, 0x0118},
    {0xDE, 0x021A}, {0xE3, 0x0103}, {0xE5, 0x0107}, {0xF0, 0x0111}, {0xF1, 0x0144}, {0xF5, 0x0151},
    {0xF7, 0x015B}, {0xF8, 0x0171}, {0xFD, 0x0119}, {0xFE, 0x021B},
};

bool IsIso885916(std::string_view charset) { return EqualsNoCase(charset, "iso-8859-16"); }

const std::array<char16_t, 256>& Iso885916Table() {
    static const std::array<char16_t, 256> kTable = [] {
        std::array<char16_t, 256> table{};
        for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(i);
        for (const auto& [byte, unit] : kIso885916) table[byte] = unit;
        return table;
    }();
    return kTable;
}

std::u16string Iso885916ToUtf16(std::string_view bytes) {
    const std::array<char16_t, 256>& table = Iso885916Table();
    std::u16string wide;
    wide.reserve(bytes.size());
    for (const char c : bytes) wide += table[static_cast<unsigned char>(c)];
    return wide;
}

// The byte of each character the charset has: a lookup per character, not
// a scan of the table.
const std::unordered_map<char16_t, char>& Iso885916Bytes() {
    static const std::unordered_map<char16_t, char> kBytes = [] {
        const std::array<char16_t, 256>& table = Iso885916Table();
        std::unordered_map<char16_t, char> bytes;
        for (size_t i = 0; i < table.size(); ++i) bytes.emplace(table[i], static_cast<char>(i));
        return bytes;
    }();
    return kBytes;
}

// A character the charset lacks fails with strict, else becomes '?'.
bool Utf16ToIso885916(std::u16string_view wide, bool strict, std::string& bytes) {
    const std::unordered_map<char16_t, char>& byteOf = Iso885916Bytes();
    bytes.clear();
    for (const char16_t unit : wide) {
        const auto found = byteOf.find(unit);
        if (found == byteOf.end() && strict) return false;
        bytes += found == byteOf.end() ? '?' : found->second;
    }
    return true;
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(std::string_view charset) {
    char name[64];
    if (charset.empty() || charset.size() >= sizeof name) return nullptr;
    std::memcpy(name, charset.data(), charset.size());
    name[charset.size()] = '\0';
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    return c;
}

// Opening a converter costs more than converting a line, and texts arrive a
// line at a time: each thread keeps the last converter it opened for each
// use, reset to its initial state before every conversion.
class CachedConverter {
public:
    UConverter* Get(std::string_view charset) {
        if (converter_ && charset == name_) {
            ucnv_reset(converter_.get());
            return converter_.get();
        }
        converter_ = OpenConverter(charset);
        name_.assign(converter_ ? charset : std::string_view());
        return converter_.get();
    }

private:
    std::string name_;
    Converter converter_;
};

// Counts in its context the byte sequences that do not decode and puts
// U+FFFD for each, whatever the charset: ICU's own substitute is U+001A
// after a single bad byte in some multibyte charsets, a control character
// that readers show as nothing.
void U_CALLCONV ReplaceUndecodable(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                                   UConverterCallbackReason reason, UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;  // a reset, close or clone: nothing to put
    if (context) ++*static_cast<size_t*>(const_cast<void*>(context));
    static constexpr UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// ICU's own name for a charset, so that aliases compare equal.
std::string CanonicalName(std::string_view charset) {
    Converter c = OpenConverter(charset);
    if (!c) return {};
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getName(c.get(), &status);
    return U_SUCCESS(status) ? name : "";
}

// Whether the charset gives each byte from 0x01 to 0x7F back as that same
// character (ESC aside: it switches modes in the ISO-2022 charsets), as the
// ISO-8859, Windows, KOI8 and EUC families do and UTF-7 and UTF-16 do not.
// Asked of the converter once per charset and thread.
bool KeepsAscii(const char* charset) {
    thread_local std::vector<std::pair<const char*, bool>> known;
    for (const auto& [name, keeps] : known)
        if (name == charset) return keeps;
    std::string probe;
    for (int c = 1; c < 0x80; ++c)
        if (c != 0x1B) probe += static_cast<char>(c);
    std::string utf8;
    const bool keeps = CharsetToUtf8(probe, charset, utf8) && utf8 == probe;
    known.emplace_back(charset, keeps);
    return keeps;
}

// Text of bytes below 0x80 without ESC, which a charset that keeps ASCII
// leaves as it is.
bool IsPlainAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\x1B') return false;
    return true;
}

// The converter that reads a charset label. Mail labels GBK text "gb2312"
// and Korean UHC text "euc-kr" as often as not, and readers (browsers, by the
// WHATWG Encoding Standard) read those labels as the Windows code pages that
// hold them; so do we, and with the other supersets browsers read labels
// as. Writing keeps the label's own charset.
std::string_view DecoderOf(std::string_view charset) {
    static constexpr const char* kGbkLabels[] = {"gb2312", "gbk", "x-gbk", "chinese", "csgb2312",
                                                 "csiso58gb231280", "gb_2312", "gb_2312-80", "iso-ir-58"};
    static constexpr const char* kKoreanLabels[] = {"euc-kr",   "cseuckr",        "csksc56011987",  "iso-ir-149",
                                                    "korean",   "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
                                                    "ksc_5601", "cp949",          "ms949",          "uhc"};
    for (const char* label : kGbkLabels)
        if (EqualsNoCase(charset, label)) return "windows-936";
    for (const char* label : kKoreanLabels)
        if (EqualsNoCase(charset, label)) return "windows-949";
    // ISO-2022-JP-2 holds ISO-2022-JP and adds the escapes of other sets,
    // which a message labelled ISO-2022-JP may use as well.
    if (EqualsNoCase(charset, "iso-2022-jp") || EqualsNoCase(charset, "csiso2022jp")) return "iso-2022-jp-2";
    // Big5 as browsers read it is Big5-HKSCS, which holds the Cyrillic and
    // kana that Big5 mail carries where Windows' own table has none.
    static constexpr const char* kBig5Labels[] = {"big5", "cn-big5", "csbig5", "x-x-big5"};
    for (const char* label : kBig5Labels)
        if (EqualsNoCase(charset, label)) return "big5-hkscs";
    // Bytes past 0x7F under an ASCII label are read as windows-1252, which
    // keeps them as characters instead of U+FFFD.
    static constexpr const char* kAsciiLabels[] = {"us-ascii", "ascii", "ansi_x3.4-1968"};
    for (const char* label : kAsciiLabels)
        if (EqualsNoCase(charset, label)) return "windows-1252";
    return charset;
}

}  // namespace

int CodePageOfCharset(std::string_view charset) {
    for (const CodePageName& entry : kCodePages)
        if (EqualsNoCase(charset, entry.name)) return entry.codePage;
    const std::string canonical = CanonicalName(charset);
    static const std::vector<std::string> kCanonical = [] {
        std::vector<std::string> names;
        for (const CodePageName& entry : kCodePages) names.push_back(CanonicalName(entry.name));
        return names;
    }();
    for (size_t i = 0; !canonical.empty() && i < kCanonical.size(); ++i)
        if (kCanonical[i] == canonical) return kCodePages[i].codePage;
    // A label ICU reads as a charset of no code page here, or does not know.
    const std::string_view web = WebLabelCharset(charset);
    for (const CodePageName& entry : kCodePages)
        if (!web.empty() && EqualsNoCase(web, entry.name)) return entry.codePage;
    return 0;
}

const char* CharsetOfCodePage(int codePage) {
    for (const CodePageName& entry : kCodePages)
        if (entry.codePage == codePage) return entry.name;
    return nullptr;
}

bool CharsetToUtf8(std::string_view bytes, std::string_view charset, std::string& utf8, size_t* undecodable) {
    thread_local CachedConverter cachedFrom, cachedTo;
    size_t bad = 0;
    std::u16string wide;
    UErrorCode status = U_ZERO_ERROR;
    if (IsIso885916(charset)) {
        wide = Iso885916ToUtf16(bytes);
    } else {
        // A label ICU does not know is read as browsers read it.
        UConverter* from = cachedFrom.Get(DecoderOf(charset));
        if (!from) {
            const std::string_view web = WebLabelCharset(charset);
            return !web.empty() && !EqualsNoCase(web, charset) && CharsetToUtf8(bytes, web, utf8, undecodable);
        }
        ucnv_setToUCallBack(from, ReplaceUndecodable, &bad, nullptr, nullptr, &status);
        if (U_FAILURE(status)) return false;
        wide.assign(bytes.size() * 2 + 4, u'\0');
        const int32_t wideLen = ucnv_toUChars(from, wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                                              static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return false;
        wide.resize(static_cast<size_t>(wideLen));
    }
    if (undecodable) *undecodable = bad;
    UConverter* to = cachedTo.Get("utf-8");
    if (!to) return false;
    utf8.assign(wide.size() * 3 + 4, '\0');
    status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(to, utf8.data(), static_cast<int32_t>(utf8.size()), wide.data(),
                                        static_cast<int32_t>(wide.size()), &status);
    if (U_FAILURE(status)) return false;
    utf8.resize(static_cast<size_t>(len));
    return true;
}

bool Utf8ToCharset(std::string_view utf8, std::string_view charset, bool strict,
                   std::string& bytes) {
    if (IsIso885916(charset)) {
        Converter from = OpenConverter("utf-8");
        if (!from) return false;
        std::u16string wide(utf8.size() + 1, u'\0');
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(from.get(), wide.data(), static_cast<int32_t>(wide.size()), utf8.data(),
                                             static_cast<int32_t>(utf8.size()), &status);
        if (U_FAILURE(status)) return false;
        return Utf16ToIso885916(std::u16string_view(wide.data(), static_cast<size_t>(length)), strict, bytes);
    }
    Converter to = OpenConverter(charset);
    if (!to) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        ucnv_setFromUCallBack(to.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &status);
    } else {
        // A question mark, as Windows writes a character a code page lacks
        // (ICU's own substitute is an invisible control character).
        ucnv_setSubstChars(to.get(), "?", 1, &status);
        status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status)) return false;
    Converter from = OpenConverter("utf-8");
    // Stateful charsets (ISO-2022-JP) may add escape sequences: allow room.
    bytes.assign(utf8.size() * 4 + 16, '\0');
    char* target = bytes.data();
    const char* source = utf8.data();
    ucnv_convertEx(to.get(), from.get(), &target, bytes.data() + bytes.size(), &source,
                   utf8.data() + utf8.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &status);
    if (U_FAILURE(status)) return false;
    bytes.resize(static_cast<size_t>(target - bytes.data()));
    return true;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_iso_codepage(int codePage, char* charset, size_t charsetCap) {
    if (!charset) return 0;
    if (codePage == 0) return CodePageOfCharset(charset);
    const char* name = CharsetOfCodePage(codePage);
    CopyText(charset, charsetCap, name ? name : "");
    return name ? codePage : 0;
}

int com_CodepageToWindows(char* text, int fromCodePage, int toCodePage, size_t textCap) {
    if (!text || textCap == 0) return -1;
    const char* from = CharsetOfCodePage(fromCodePage);
    const char* to = CharsetOfCodePage(toCodePage);
    if (!from || !to) return -1;
    const std::string_view source(text, strnlen(text, textCap));
    if (fromCodePage == toCodePage) return static_cast<int>(source.size());
    // Most header fields are plain ASCII: no converter needs to see them.
    if (toCodePage == CP_UTF8 && IsPlainAscii(source) && KeepsAscii(from))
        return static_cast<int>(source.size());
    std::string utf8;
    if (!CharsetToUtf8(source, from, utf8)) return -1;
    std::string converted;
    if (toCodePage == CP_UTF8) {
        converted = std::move(utf8);
    } else if (!Utf8ToCharset(utf8, to, false, converted)) {
        return -1;
    }
    if (toCodePage == CP_UTF8) return static_cast<int>(CopyText(text, textCap, converted));
    // An 8-bit target that does not fit: convert again from a shorter UTF-8
    // text, so the cut falls between characters of the target too.
    size_t keep = utf8.size();
    while (converted.size() >= textCap && keep > 0) {
        keep = Utf8PrefixLength(std::string_view(utf8).substr(0, keep), keep);
        if (!Utf8ToCharset(std::string_view(utf8).substr(0, keep), to, false, converted))
            return -1;
    }
    std::memcpy(text, converted.data(), converted.size());
    text[converted.size()] = '\0';
    return static_cast<int>(converted.size());
}

long com_BytesToUtf8(const char* bytes, size_t length, int codePage, char* out, size_t outCap,
                     size_t* undecodable) {
    const char* from = CharsetOfCodePage(codePage);
    if (!from || (!bytes && length > 0)) return -1;
    std::string utf8;
    if (!CharsetToUtf8(std::string_view(bytes, length), from, utf8, undecodable)) return -1;
    if (utf8.size() > outCap || (!out && !utf8.empty())) return -1;
    if (!utf8.empty()) std::memcpy(out, utf8.data(), utf8.size());
    return static_cast<long>(utf8.size());
}
