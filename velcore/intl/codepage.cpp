// Code page numbers are Windows'; the conversions are ICU's. A charset name
// is matched through ICU's alias table, so "latin1", "ISO_8859-1" and
// "iso-8859-1" all find 28591.
#include "codepage.h"

#include "text_buffer.h"
#include "velcore_intl.h"

#include <unicode/ucnv.h>

#include <cstring>
#include <memory>
#include <vector>

namespace velcore_intl {

namespace {

struct CodePageName {
    int CodePage;
    const char* Name;  // the first name of a code page is the one written
};

constexpr CodePageName kCodePages[] = {
    {CP_UTF8, "utf-8"},          {65000, "utf-7"},           {1200, "utf-16le"},
    {1201, "utf-16be"},          {20127, "us-ascii"},        {CP_ISO_8859_1, "iso-8859-1"},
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
};

struct ConverterCloser {
    void operator()(UConverter* C) const { ucnv_close(C); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(std::string_view Charset) {
    char Name[64];
    if (Charset.empty() || Charset.size() >= sizeof Name) return nullptr;
    std::memcpy(Name, Charset.data(), Charset.size());
    Name[Charset.size()] = '\0';
    UErrorCode Status = U_ZERO_ERROR;
    Converter C(ucnv_open(Name, &Status));
    if (U_FAILURE(Status)) return nullptr;
    return C;
}

// ICU's own name for a charset, so that aliases compare equal.
std::string CanonicalName(std::string_view Charset) {
    Converter C = OpenConverter(Charset);
    if (!C) return {};
    UErrorCode Status = U_ZERO_ERROR;
    const char* Name = ucnv_getName(C.get(), &Status);
    return U_SUCCESS(Status) ? Name : "";
}

}  // namespace

int CodePageOfCharset(std::string_view Charset) {
    for (const CodePageName& Entry : kCodePages)
        if (EqualsNoCase(Charset, Entry.Name)) return Entry.CodePage;
    const std::string Canonical = CanonicalName(Charset);
    if (Canonical.empty()) return 0;
    static const std::vector<std::string> kCanonical = [] {
        std::vector<std::string> Names;
        for (const CodePageName& Entry : kCodePages) Names.push_back(CanonicalName(Entry.Name));
        return Names;
    }();
    for (size_t I = 0; I < kCanonical.size(); ++I)
        if (kCanonical[I] == Canonical) return kCodePages[I].CodePage;
    return 0;
}

const char* CharsetOfCodePage(int CodePage) {
    for (const CodePageName& Entry : kCodePages)
        if (Entry.CodePage == CodePage) return Entry.Name;
    return nullptr;
}

bool CharsetToUtf8(std::string_view Bytes, std::string_view Charset, std::string& Utf8) {
    Converter From = OpenConverter(Charset);
    if (!From) return false;
    std::u16string Wide(Bytes.size() * 2 + 4, u'\0');
    UErrorCode Status = U_ZERO_ERROR;
    int32_t WideLen = ucnv_toUChars(From.get(), Wide.data(), static_cast<int32_t>(Wide.size()),
                                    Bytes.data(), static_cast<int32_t>(Bytes.size()), &Status);
    if (U_FAILURE(Status)) return false;
    Converter To = OpenConverter("utf-8");
    Utf8.assign(static_cast<size_t>(WideLen) * 3 + 4, '\0');
    Status = U_ZERO_ERROR;
    const int32_t Len = ucnv_fromUChars(To.get(), Utf8.data(), static_cast<int32_t>(Utf8.size()),
                                        Wide.data(), WideLen, &Status);
    if (U_FAILURE(Status)) return false;
    Utf8.resize(static_cast<size_t>(Len));
    return true;
}

bool Utf8ToCharset(std::string_view Utf8, std::string_view Charset, bool Strict,
                   std::string& Bytes) {
    Converter To = OpenConverter(Charset);
    if (!To) return false;
    UErrorCode Status = U_ZERO_ERROR;
    if (Strict) {
        ucnv_setFromUCallBack(To.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                              &Status);
    } else {
        // A question mark, as Windows writes a character a code page lacks
        // (ICU's own substitute is an invisible control character).
        ucnv_setSubstChars(To.get(), "?", 1, &Status);
        Status = U_ZERO_ERROR;
    }
    if (U_FAILURE(Status)) return false;
    Converter From = OpenConverter("utf-8");
    // Stateful charsets (ISO-2022-JP) may add escape sequences: allow room.
    Bytes.assign(Utf8.size() * 4 + 16, '\0');
    char* Target = Bytes.data();
    const char* Source = Utf8.data();
    ucnv_convertEx(To.get(), From.get(), &Target, Bytes.data() + Bytes.size(), &Source,
                   Utf8.data() + Utf8.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &Status);
    if (U_FAILURE(Status)) return false;
    Bytes.resize(static_cast<size_t>(Target - Bytes.data()));
    return true;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_iso_codepage(int CodePage, char* Charset, size_t CharsetCap) {
    if (!Charset) return 0;
    if (CodePage == 0) return CodePageOfCharset(Charset);
    const char* Name = CharsetOfCodePage(CodePage);
    CopyText(Charset, CharsetCap, Name ? Name : "");
    return Name ? CodePage : 0;
}

int com_CodepageToWindows(char* Text, int FromCodePage, int ToCodePage, size_t TextCap) {
    if (!Text || TextCap == 0) return -1;
    const char* From = CharsetOfCodePage(FromCodePage);
    const char* To = CharsetOfCodePage(ToCodePage);
    if (!From || !To) return -1;
    const std::string_view Source(Text, strnlen(Text, TextCap));
    if (FromCodePage == ToCodePage) return static_cast<int>(Source.size());
    std::string Utf8;
    if (!CharsetToUtf8(Source, From, Utf8)) return -1;
    std::string Converted;
    if (ToCodePage == CP_UTF8) {
        Converted = std::move(Utf8);
    } else if (!Utf8ToCharset(Utf8, To, false, Converted)) {
        return -1;
    }
    if (ToCodePage == CP_UTF8) return static_cast<int>(CopyText(Text, TextCap, Converted));
    // An 8-bit target that does not fit: convert again from a shorter UTF-8
    // text, so the cut falls between characters of the target too.
    size_t Keep = Utf8.size();
    while (Converted.size() >= TextCap && Keep > 0) {
        Keep = Utf8PrefixLength(std::string_view(Utf8).substr(0, Keep), Keep);
        if (!Utf8ToCharset(std::string_view(Utf8).substr(0, Keep), To, false, Converted))
            return -1;
    }
    std::memcpy(Text, Converted.data(), Converted.size());
    Text[Converted.size()] = '\0';
    return static_cast<int>(Converted.size());
}
