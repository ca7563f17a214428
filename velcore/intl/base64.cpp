#include "base64.h"

#include "text_util.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace velcore_intl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char C) {
    if (C >= 'A' && C <= 'Z') return C - 'A';
    if (C >= 'a' && C <= 'z') return C - 'a' + 26;
    if (C >= '0' && C <= '9') return C - '0' + 52;
    if (C == '+') return 62;
    if (C == '/') return 63;
    return -1;
}

}  // namespace

void Base64Decoder::Feed(std::string_view Text, std::string& Out) {
    for (const char C : Text) {
        if (C == '=') {
            // Padding: whatever full bytes the group holds are already out.
            Bits_ = 0;
            Count_ = 0;
            continue;
        }
        const int Sextet = SextetOf(C);
        if (Sextet < 0) continue;
        Bits_ = (Bits_ << 6) | static_cast<unsigned>(Sextet);
        ++Count_;
        // Two sextets complete the first byte, three the second, four the
        // third: the newest byte sits 4, 2 or 0 bits above the bottom.
        if (Count_ >= 2) Out.push_back(static_cast<char>((Bits_ >> ((4 - Count_) * 2)) & 0xFF));
        if (Count_ == 4) {
            Bits_ = 0;
            Count_ = 0;
        }
    }
}

std::string Base64Encode(std::string_view Bytes) {
    std::string Out;
    Out.reserve((Bytes.size() + 2) / 3 * 4);
    size_t I = 0;
    for (; I + 3 <= Bytes.size(); I += 3) {
        const unsigned V = (static_cast<unsigned char>(Bytes[I]) << 16) |
                           (static_cast<unsigned char>(Bytes[I + 1]) << 8) |
                           static_cast<unsigned char>(Bytes[I + 2]);
        Out += kAlphabet[(V >> 18) & 63];
        Out += kAlphabet[(V >> 12) & 63];
        Out += kAlphabet[(V >> 6) & 63];
        Out += kAlphabet[V & 63];
    }
    const size_t Rest = Bytes.size() - I;
    if (Rest > 0) {
        unsigned V = static_cast<unsigned char>(Bytes[I]) << 16;
        if (Rest == 2) V |= static_cast<unsigned char>(Bytes[I + 1]) << 8;
        Out += kAlphabet[(V >> 18) & 63];
        Out += kAlphabet[(V >> 12) & 63];
        Out += Rest == 2 ? kAlphabet[(V >> 6) & 63] : '=';
        Out += '=';
    }
    return Out;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Decode_MimeLine(char* Text) {
    if (!Text) return 0;
    std::string Bytes;
    Base64Decoder Decoder;
    Decoder.Feed(Text, Bytes);
    // Decoded data is never longer than its text, so it fits in place.
    std::memcpy(Text, Bytes.data(), Bytes.size());
    Text[Bytes.size()] = '\0';
    return static_cast<int>(Bytes.size());
}

int com_convert_base64(const char* Path, const char* WorkDir) {
    if (!Path || !WorkDir) return -1;
    std::string WorkPath = std::string(WorkDir) + "b64XXXXXX";
    const int Fd = mkstemp(WorkPath.data());
    if (Fd < 0) return -1;
    FILE* Out = fdopen(Fd, "wb");
    FILE* In = std::fopen(Path, "rb");
    bool Ok = Out && In;
    if (Ok) {
        Base64Decoder Decoder;
        char Chunk[8192];
        std::string Bytes;
        size_t Got;
        while (Ok && (Got = std::fread(Chunk, 1, sizeof Chunk, In)) > 0) {
            Bytes.clear();
            Decoder.Feed(std::string_view(Chunk, Got), Bytes);
            Ok = std::fwrite(Bytes.data(), 1, Bytes.size(), Out) == Bytes.size();
        }
        Ok = Ok && !std::ferror(In);
    }
    if (In) std::fclose(In);
    if (Out) Ok = (std::fclose(Out) == 0) && Ok;
    else close(Fd);
    // The work directory may lie on another file system than the file.
    if (Ok && std::rename(WorkPath.c_str(), Path) != 0) Ok = velcore::CopyFile(WorkPath.c_str(), Path) >= 0;
    std::remove(WorkPath.c_str());
    return Ok ? 0 : -1;
}
