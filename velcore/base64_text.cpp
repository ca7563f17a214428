#include "base64_text.h"

#include <array>
#include <string>

namespace velcore {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The sextet of each alphabet character; kSkip for every other byte, kPad for '='.
constexpr unsigned char kSkip = 0xFF;
constexpr unsigned char kPad = 0xFE;

constexpr std::array<unsigned char, 256> MakeSextets() {
    std::array<unsigned char, 256> table{};
    for (unsigned char& entry : table) entry = kSkip;
    for (unsigned i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    table['='] = kPad;
    return table;
}

constexpr std::array<unsigned char, 256> kSextets = MakeSextets();

}  // namespace

// The output is sized once for the whole piece (never more than three bytes
// for four characters, plus what the pending group completes) and filled
// through a pointer; whole groups of four go out as three bytes at once.
void Base64Decoder::Feed(std::string_view text, std::string& out) {
    const size_t start = out.size();
    out.resize(start + text.size() / 4 * 3 + 3);
    char* to = out.data() + start;
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    unsigned bits = bits_;
    int count = count_;
    while (at < end) {
        if (count == 0) {
            // Four alphabet characters in a row: one group, no state.
            while (end - at >= 4) {
                const unsigned a = kSextets[at[0]], b = kSextets[at[1]], c = kSextets[at[2]], d = kSextets[at[3]];
                if ((a | b | c | d) >= 64) break;
                const unsigned group = (a << 18) | (b << 12) | (c << 6) | d;
                to[0] = static_cast<char>(group >> 16);
                to[1] = static_cast<char>(group >> 8);
                to[2] = static_cast<char>(group);
                to += 3;
                at += 4;
            }
            if (at == end) break;
        }
        const unsigned sextet = kSextets[*at++];
        if (sextet == kPad) {
            // Padding: whatever full bytes the group holds are already out.
            bits = 0;
            count = 0;
            continue;
        }
        if (sextet == kSkip) continue;
        bits = (bits << 6) | sextet;
        ++count;
        // Two sextets complete the first byte, three the second, four the
        // third: the newest byte sits 4, 2 or 0 bits above the bottom.
        if (count >= 2) *to++ = static_cast<char>((bits >> ((4 - count) * 2)) & 0xFF);
        if (count == 4) {
            bits = 0;
            count = 0;
        }
    }
    bits_ = bits;
    count_ = count;
    out.resize(static_cast<size_t>(to - out.data()));
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace velcore
