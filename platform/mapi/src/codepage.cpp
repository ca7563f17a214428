/*
 * Maps Windows code page numbers to ICU converter names and decodes text in those pages to UTF-8.
 * The kCodePages table is the one list of supported pages, and CodePageConverterName,
 * FamilyCodePage and TextCodePage all consult it. TextCodePage prefers a message's own code page,
 * then its internet code page's family, then its locale. CodePageChunks holds one ICU converter,
 * so bytes can be fed in pieces. Converter state, such as a split multibyte sequence, carries from
 * one Convert call to the next until Finish flushes it.
 */
#include "mapi/mapi_codepage.h"

#include "mapi/mapi_text.h"

#include <unicode/ucnv.h>

namespace mapi {
namespace {

struct CodePageName {
    int codePage;
    const char* converter;
};

// The ISO-2022-JP variants Outlook writes (plain, with half-width katakana
// by SO/SI or by ESC ( I) all read with ICU's most permissive decoder.
constexpr char kIso2022Jp[] = "ISO_2022,locale=ja,version=4";

// Several numbers share one converter name, so a name alone does not give back its number.
constexpr CodePageName kCodePages[] = {
    {437, "ibm-437"},       {850, "ibm-850"},       {852, "ibm-852"},         {866, "ibm-866"},
    {874, "windows-874"},   {932, "windows-31j"},   {936, "windows-936"},     {949, "windows-949"},
    {950, "windows-950"},   {1200, "UTF-16LE"},     {1201, "UTF-16BE"},       {1250, "windows-1250"},
    {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},   {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},   {1258, "windows-1258"},
    {10000, "macintosh"},   {20127, "US-ASCII"},    {20866, "KOI8-R"},        {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},  {28600, "ISO-8859-10"}, {28601, "ISO-8859-11"},   {28603, "ISO-8859-13"},
    {28604, "ISO-8859-14"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"},    {50220, kIso2022Jp},
    {50221, kIso2022Jp},    {50222, kIso2022Jp},    {50225, "ISO-2022-KR"},   {51932, "EUC-JP"},
    {51936, "windows-936"}, {51949, "EUC-KR"},      {52936, "HZ"},            {54936, "GB18030"},
    {65000, "UTF-7"},       {65001, "UTF-8"},
};

// Returns null for a page not in the table or one ICU cannot open, which leaves CodePageChunks
// with no converter.
UConverter* Open(int codePage) {
    const char* name = CodePageConverterName(codePage);
    if (!name) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        // The converter is closed even on failure; ucnv_close accepts null.
        ucnv_close(converter);
        return nullptr;
    }
    return converter;
}

}  // namespace

const char* CodePageConverterName(int CodePage) {
    for (const CodePageName& entry : kCodePages)
        if (entry.codePage == CodePage) return entry.converter;
    return nullptr;
}

int LocaleCodePage(int LocaleId) {
    // Zero or negative ids give 0, and TextCodePage passes that on as its own result.
    if (LocaleId <= 0) return 0;
    switch (LocaleId) {
    case 0x0404: case 0x0C04: case 0x1404: return 950;  // Chinese (traditional)
    case 0x0804: case 0x1004: return 936;               // Chinese (simplified)
    case 0x0C1A: case 0x1C1A: case 0x201A: case 0x281A: case 0x301A: return 1251;  // Cyrillic Serbian, Bosnian
    default: break;
    }
    // The low ten bits are the primary language of a Windows locale id, so 0x0411 & 0x3FF = 0x11
    // gives 932. The full-id switch above catches ids whose sublanguage needs a different page
    // from its language.
    switch (LocaleId & 0x3FF) {
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x1E: return 874;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: return 1250;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50: return 1251;
    case 0x08: return 1253;
    case 0x1F: case 0x2C: case 0x43: return 1254;
    case 0x0D: return 1255;
    case 0x01: case 0x20: case 0x29: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2A: return 1258;
    default: return kWesternCodePage;
    }
}

int FamilyCodePage(int InternetCodePage) {
    switch (InternetCodePage) {
    case 20932: case 50220: case 50221: case 50222: case 51932: return 932;
    case 51936: case 52936: case 54936: return 936;
    case 50225: case 51949: return 949;
    case 20866: case 21866: case 28595: return 1251;
    case 28592: return 1250;
    case 28597: return 1253;
    case 28599: return 1254;
    case 28598: case 38598: return 1255;
    case 28596: return 1256;
    case 28594: case 28603: return 1257;
    case 20127: case 28591: case 28605: return kWesternCodePage;
    case 28601: return 874;
    // These Unicode pages have no single-byte family. Returning 0 sends TextCodePage on to the
    // locale.
    case 1200: case 1201: case 65000: case 65001: return 0;
    // An unlisted page stands for itself if it has a converter, else 0.
    default: return CodePageConverterName(InternetCodePage) ? InternetCodePage : 0;
    }
}

int TextCodePage(int MessageCodePage, int InternetCodePage, int LocaleId) {
    // Example: with message page 0 and internet page 50220, the family lookup gives 932, which
    // wins over any locale.
    if (MessageCodePage > 0 && CodePageConverterName(MessageCodePage)) return MessageCodePage;
    if (const int family = FamilyCodePage(InternetCodePage)) return family;
    return LocaleCodePage(LocaleId);
}

bool CodePageToUtf8(std::string_view Bytes, int CodePage, std::string* Utf8) {
    CodePageChunks chunks(CodePage);
    if (!chunks.Valid()) return false;
    *Utf8 = chunks.Convert(Bytes.data(), Bytes.size()) + chunks.Finish();
    return true;
}

CodePageChunks::CodePageChunks(int CodePage) : converter_(Open(CodePage)) {}

CodePageChunks::~CodePageChunks() { ucnv_close(converter_); }

std::string CodePageChunks::Convert(const char* Bytes, size_t Length) { return Run(Bytes, Length, false); }

std::string CodePageChunks::Finish() { return Run(nullptr, 0, true); }

std::string CodePageChunks::Run(const char* Bytes, size_t Length, bool Flush) {
    if (!converter_) return {};
    // A byte gives at most two UTF-16 units (and a flush one replacement).
    std::u16string text(Length * 2 + 4, u'\0');
    UChar* target = reinterpret_cast<UChar*>(text.data());
    // An empty literal keeps the source pointer non-null when Run is only flushing.
    const char* source = Bytes ? Bytes : "";
    UErrorCode status = U_ZERO_ERROR;
    // target advances over each unit written. The resize below trims the buffer to exactly those
    // units before converting to UTF-8.
    ucnv_toUnicode(converter_, &target, target + text.size(), &source, source + Length, nullptr, Flush, &status);
    text.resize(static_cast<size_t>(target - reinterpret_cast<UChar*>(text.data())));
    return Utf16ToUtf8(text);
}

}  // namespace mapi
