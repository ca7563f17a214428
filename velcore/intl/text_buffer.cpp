#include "text_buffer.h"

#include <cstring>

namespace velcore_intl {

namespace {

bool IsContinuation(unsigned char C) { return (C & 0xC0) == 0x80; }

}  // namespace

size_t Utf8PrefixLength(std::string_view Text, size_t Cap) {
    return Cap == 0 ? 0 : velcore::Utf8Prefix(Text, Cap - 1);
}

size_t CopyText(char* Out, size_t Cap, std::string_view Text) {
    return velcore::CopyOut(Text, Out, Cap);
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
