// Text helpers on caller buffers.
#include "velcore.h"

#include "text_util.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

void ReplaceAll(char* text, char from, char to) {
    if (!text) return;
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
}

}  // namespace

VELCORE_API const char* com_FindNoCase(const char* Text, const char* Pattern, int /*Flags*/) {
    if (!Text || !Pattern) return nullptr;
    const size_t length = std::strlen(Pattern);
    if (length == 0) return Text;
    // The C library finds the first character in either case quickly; only
    // there is the whole pattern compared.
    const char firsts[] = {static_cast<char>(std::tolower(static_cast<unsigned char>(Pattern[0]))),
                           static_cast<char>(std::toupper(static_cast<unsigned char>(Pattern[0]))), '\0'};
    for (const char* p = std::strpbrk(Text, firsts); p; p = std::strpbrk(p + 1, firsts))
        if (strncasecmp(p, Pattern, length) == 0) return p;
    return nullptr;
}

VELCORE_API const char* strstri(const char* Text, const char* Pattern) {
    return com_FindNoCase(Text, Pattern, 0);
}

VELCORE_API char* com_strncpy(char* Dest, const char* Source, size_t N) {
    if (!Dest) return Dest;
    const size_t n = Source ? strnlen(Source, N) : 0;
    if (n) std::memcpy(Dest, Source, n);
    Dest[n] = '\0';
    return Dest;
}

VELCORE_API void com_ltrim(char* Text) {
    if (!Text) return;
    size_t start = 0;
    while (velcore::IsBlank(Text[start])) ++start;
    if (start) std::memmove(Text, Text + start, std::strlen(Text + start) + 1);
}

VELCORE_API void com_rtrim(char* Text) {
    if (!Text) return;
    size_t end = std::strlen(Text);
    while (end > 0 && velcore::IsBlank(Text[end - 1])) --end;
    Text[end] = '\0';
}

VELCORE_API void com_delspaces(char* Text) {
    if (!Text) return;
    char* out = Text;
    for (const char* in = Text; *in; ++in) {
        if (!velcore::IsBlank(*in)) *out++ = *in;
        else if (out != Text && !velcore::IsBlank(in[1]) && in[1] != '\0') *out++ = ' ';
    }
    *out = '\0';
}

VELCORE_API void com_Remove_Quotes(char* Text) {
    if (!Text) return;
    const size_t length = std::strlen(Text);
    if (length < 2 || Text[0] != '"' || Text[length - 1] != '"') return;
    std::memmove(Text, Text + 1, length - 2);
    Text[length - 2] = '\0';
}

VELCORE_API void com_LineTerminate(char* Text) {
    if (Text) Text[std::strcspn(Text, "\r\n")] = '\0';
}

VELCORE_API void com_StripCR(char* Text) {
    if (!Text) return;
    size_t end = std::strlen(Text);
    while (end > 0 && (Text[end - 1] == '\r' || Text[end - 1] == '\n')) --end;
    Text[end] = '\0';
}

VELCORE_API void com_DelimToSlash(char* Path) { ReplaceAll(Path, '^', '/'); }

VELCORE_API void com_SlashToDelim(char* Path) { ReplaceAll(Path, '/', '^'); }

VELCORE_API void com_DeSlash(char* Text, size_t TextCap) {
    if (!Text || TextCap == 0) return;
    const size_t length = strnlen(Text, TextCap - 1);
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        if (Text[in] == '\\' && ++in == length) break;
        Text[out++] = Text[in];
    }
    Text[out] = '\0';
}
