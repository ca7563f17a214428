/*
 * Reads and writes compressed RTF. Both forms share a 16-byte header of four little-endian words:
 * the size after the first word, the raw RTF size, the form marker and a CRC. The LZFu form is a
 * run of control bytes, each governing up to eight tokens. A token is either a literal byte or a
 * two-byte reference into a 4096-byte circular dictionary preset with a fixed RTF prefix.
 * Compression and decompression update that dictionary identically, so references made by one
 * resolve in the other.
 */
#include "lzfu.h"
#include "le_bytes.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace mapi {
namespace {

constexpr std::uint32_t kCompressed = 0x75465A4C;    // "LZFu"
constexpr std::uint32_t kUncompressed = 0x414C454D;  // "MELA"
constexpr size_t kHeaderSize = 16;
constexpr size_t kDictionarySize = 4096;

// Every compressed stream starts from this dictionary content.
constexpr char kDictionaryStart[] =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// The dictionary write position starts right after this prefix, at 207, and both directions depend
// on that exact length.
static_assert(sizeof kDictionaryStart - 1 == 207);

}  // namespace

// The CRC-32 polynomial, started from 0 and not inverted at the end.
std::uint32_t LzfuCrc(const std::string& s, size_t from, size_t to) {
    // The lookup table is built once, on the first call.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    // Processes one byte per table step; an empty range returns 0.
    for (size_t k = from; k < to; ++k) crc = table[(crc ^ static_cast<std::uint8_t>(s[k])) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool LzfuDecompress(const std::string& in, std::string* out) {
    if (in.size() < kHeaderSize) return false;
    std::uint32_t compSize = Le32(in, 0), rawSize = Le32(in, 4), type = Le32(in, 8), crc = Le32(in, 12);
    // The first word counts the bytes after itself, so it must cover the other 12 header bytes and
    // must not pass the input's end. For a 30-byte input, compSize may be 12 to 26; any bytes past
    // 4 + compSize are ignored.
    if (compSize < kHeaderSize - 4 || compSize > in.size() - 4) return false;
    size_t end = 4 + static_cast<size_t>(compSize);
    if (type == kUncompressed) {
        // In this form the CRC word is not checked; rawSize only has to fit in the counted bytes
        // after the header.
        if (rawSize > end - kHeaderSize) return false;
        out->assign(in, kHeaderSize, rawSize);
        return true;
    }
    // Only the LZFu marker is decoded, and only when the CRC over the bytes after the header
    // matches.
    if (type != kCompressed || LzfuCrc(in, kHeaderSize, end) != crc) return false;

    std::array<char, kDictionarySize> dict{};
    std::copy(kDictionaryStart, kDictionaryStart + sizeof kDictionaryStart - 1, dict.begin());
    size_t write = sizeof kDictionaryStart - 1;
    out->clear();
    // The reservation is capped at 16 MiB, so a damaged rawSize cannot force a huge allocation
    // before any data is checked.
    out->reserve(rawSize < (1u << 24) ? rawSize : (1u << 24));
    auto emit = [&](char c) {
        *out += c;
        dict[write] = c;
        write = (write + 1) % kDictionarySize;
    };
    for (size_t at = kHeaderSize; at < end;) {
        auto control = static_cast<std::uint8_t>(in[at++]);
        // Each bit, lowest first, picks literal (0) or reference (1) for the next token. The at <
        // end test lets the last control byte govern fewer than eight tokens.
        for (int bit = 0; bit < 8 && at < end; ++bit) {
            if (!(control & (1u << bit))) {
                emit(in[at++]);
                continue;
            }
            // A reference needs two bytes; a single byte left over means the data is cut short.
            if (end - at < 2) return false;
            unsigned word = (static_cast<std::uint8_t>(in[at]) << 8) | static_cast<std::uint8_t>(in[at + 1]);
            at += 2;
            // The big-endian word holds a 12-bit dictionary offset and a 4-bit length stored minus
            // 2, so lengths run 2 to 17. Word 0x1234 gives offset 0x123 and length 6.
            size_t offset = word >> 4, length = (word & 0xF) + 2;
            // A reference to the current write position ends the stream. The output is accepted
            // only if it has exactly the announced size.
            if (offset == write) return out->size() == rawSize;  // the end marker
            // Copying byte by byte through emit lets a reference overlap the bytes it is writing,
            // which repeats a short run. The modulo wraps offsets past 4095 back to 0.
            for (size_t k = 0; k < length; ++k) emit(dict[(offset + k) % kDictionarySize]);
        }
    }
    return false;  // the data ended without its end marker
}

// The first word counts the 12 header bytes after it plus the text. The CRC word is left 0, since
// this form's CRC is not checked on reading.
std::string LzfuStoreUncompressed(const std::string& rtf) {
    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(rtf.size() + kHeaderSize - 4));
    PutLe32(out, static_cast<std::uint32_t>(rtf.size()));
    PutLe32(out, kUncompressed);
    PutLe32(out, 0);
    return out + rtf;
}


// Greedy compressor. At each input position it searches dictionary positions that start with the
// same two bytes for the longest match of up to 17 bytes. It emits a reference for a match of 2 or
// more and a literal otherwise. Every emitted byte goes through put, so this dictionary stays
// identical to the decompressor's.
std::string LzfuCompress(const std::string& rtf) {
    std::array<char, kDictionarySize> dict{};
    std::copy(kDictionaryStart, kDictionaryStart + sizeof kDictionaryStart - 1, dict.begin());
    size_t write = sizeof kDictionaryStart - 1;
    // Chains of the dictionary positions where each two-byte prefix was
    // written, newest first. A position may since have been overwritten, so
    // every match is checked against the dictionary itself, and a chain is
    // followed only so far.
    constexpr int kChainSteps = 32;
    // last maps each two-byte value to its newest position, and previous links a position to the
    // next older one with the same prefix; -1 ends a chain.
    std::vector<std::int32_t> last(65536, -1), previous(kDictionarySize, -1);
    auto key = [&](size_t pos) {
        return (static_cast<std::uint8_t>(dict[pos]) << 8) | static_cast<std::uint8_t>(dict[(pos + 1) % kDictionarySize]);
    };
    auto put = [&](char c) {
        dict[write] = c;
        size_t before = (write + kDictionarySize - 1) % kDictionarySize;
        // A position's two-byte prefix is known only once its second byte is written, so each put
        // indexes the position just before the one it writes.
        previous[before] = last[key(before)];
        last[key(before)] = static_cast<std::int32_t>(before);
        write = (write + 1) % kDictionarySize;
    };
    // Indexes prefix positions 0 to 205. Position 206 is indexed by the first put, once its second
    // byte arrives.
    for (size_t k = 0; k + 1 < sizeof kDictionaryStart - 1; ++k) {
        previous[k] = last[key(k)];
        last[key(k)] = static_cast<std::int32_t>(k);
    }

    std::string body;
    size_t controlAt = 0;
    int bit = 8;
    // Starts a new zero control byte every eighth token and sets the token's bit for a reference.
    // This is the lowest-first order the decompressor reads.
    auto token = [&](bool reference) {
        if (bit == 8) {
            controlAt = body.size();
            body += '\0';
            bit = 0;
        }
        if (reference) body[controlAt] = static_cast<char>(body[controlAt] | (1 << bit));
        ++bit;
    };
    for (size_t at = 0; at < rtf.size();) {
        size_t bestLength = 0, bestOffset = 0;
        // A match needs the two-byte key, so a single last input byte is always a literal.
        if (rtf.size() - at >= 2) {
            unsigned want = (static_cast<std::uint8_t>(rtf[at]) << 8) | static_cast<std::uint8_t>(rtf[at + 1]);
            std::int32_t candidate = last[want];
            for (int step = 0; candidate >= 0 && step < kChainSteps && bestLength < 17; ++step) {
                size_t offset = static_cast<size_t>(candidate);
                candidate = previous[offset];
                // The copy must not reach bytes it writes itself.
                size_t behind = (write + kDictionarySize - offset) % kDictionarySize;
                // Length is capped by that distance, by the input left and by 17, the longest
                // length four bits can hold. With write at 300 and a candidate at 290, at most 10
                // bytes are compared.
                size_t limit = std::min({behind, rtf.size() - at, size_t{17}});
                size_t length = 0;
                while (length < limit && dict[(offset + length) % kDictionarySize] == rtf[at + length]) ++length;
                // Only a strictly longer match replaces the best, so among equal lengths the
                // newest candidate, found first, is kept.
                if (length >= 2 && length > bestLength) {
                    bestLength = length;
                    bestOffset = offset;
                }
            }
        }
        if (bestLength >= 2) {
            token(true);
            // Offset goes in the high 12 bits and length minus 2 in the low 4, written high byte
            // first as the decompressor reads them.
            unsigned word = static_cast<unsigned>(bestOffset << 4 | (bestLength - 2));
            body += static_cast<char>(word >> 8);
            body += static_cast<char>(word & 0xFF);
            for (size_t k = 0; k < bestLength; ++k) put(rtf[at + k]);
            at += bestLength;
        } else {
            token(false);
            body += rtf[at];
            put(rtf[at]);
            ++at;
        }
    }
    // The end marker: a reference to the write position.
    token(true);
    // Offset equal to the write position with a zero length nibble; the decompressor stops here
    // without copying.
    unsigned word = static_cast<unsigned>(write << 4);
    body += static_cast<char>(word >> 8);
    body += static_cast<char>(word & 0xFF);

    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(body.size() + kHeaderSize - 4));
    PutLe32(out, static_cast<std::uint32_t>(rtf.size()));
    PutLe32(out, kCompressed);
    // The CRC covers only the body after the header, the same range the decompressor checks.
    PutLe32(out, LzfuCrc(body, 0, body.size()));
    return out + body;
}

}  // namespace mapi
