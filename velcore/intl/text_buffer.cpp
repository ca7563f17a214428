#include "text_buffer.h"

#include <cstring>

namespace velcore_intl {

namespace {

bool IsContinuation(unsigned char C) { return (C & 0xC0) == 0x80; }

char Lower(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

}  // namespace

size_t Utf8PrefixLength(std::string_view Text, size_t Cap) {
    if (Cap == 0) return 0;
    if (Text.size() < Cap) return Text.size();
    size_t Len = Cap - 1;
    // Step back over the continuation bytes of a character cut in two, and
    // over its lead byte.
    while (Len > 0 && IsContinuation(static_cast<unsigned char>(Text[Len]))) --Len;
    return Len;
}

size_t CopyText(char* Out, size_t Cap, std::string_view Text) {
    if (Cap == 0) return 0;
    const size_t Len = Utf8PrefixLength(Text, Cap);
    if (Len > 0) std::memmove(Out, Text.data(), Len);
    Out[Len] = '\0';
    return Len;
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t I = 0; I < A.size(); ++I)
        if (Lower(A[I]) != Lower(B[I])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
    return Text.size() >= Prefix.size() && EqualsNoCase(Text.substr(0, Prefix.size()), Prefix);
}

bool IsValidUtf8(std::string_view Text) {
    size_t I = 0;
    while (I < Text.size()) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        size_t Extra;
        unsigned Min;
        if (C < 0x80) { ++I; continue; }
        if ((C & 0xE0) == 0xC0) { Extra = 1; Min = 0x80; }
        else if ((C & 0xF0) == 0xE0) { Extra = 2; Min = 0x800; }
        else if ((C & 0xF8) == 0xF0) { Extra = 3; Min = 0x10000; }
        else return false;
        if (I + Extra >= Text.size()) return false;
        unsigned Code = C & (0x3F >> Extra);
        for (size_t K = 1; K <= Extra; ++K) {
            const unsigned char N = static_cast<unsigned char>(Text[I + K]);
            if (!IsContinuation(N)) return false;
            Code = (Code << 6) | (N & 0x3F);
        }
        if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
        I += Extra + 1;
    }
    return true;
}

}  // namespace velcore_intl
