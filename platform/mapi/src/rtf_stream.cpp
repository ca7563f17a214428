#include "mapi/mapi_rtf.h"

#include <array>
#include <cstdint>
#include <string>

#include "mapi/mapi_tags.h"
#include "stream.h"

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
static_assert(sizeof kDictionaryStart - 1 == 207);

std::uint32_t Le32(const std::string& s, size_t at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + k])) << (8 * k);
    return v;
}

void PutLe32(std::string& s, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The CRC-32 polynomial, started from 0 and not inverted at the end.
std::uint32_t Crc(const std::string& s, size_t from, size_t to) {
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
    for (size_t k = from; k < to; ++k) crc = table[(crc ^ static_cast<std::uint8_t>(s[k])) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool Decompress(const std::string& in, std::string* out) {
    if (in.size() < kHeaderSize) return false;
    std::uint32_t compSize = Le32(in, 0), rawSize = Le32(in, 4), type = Le32(in, 8), crc = Le32(in, 12);
    if (compSize < kHeaderSize - 4 || compSize > in.size() - 4) return false;
    size_t end = 4 + static_cast<size_t>(compSize);
    if (type == kUncompressed) {
        if (rawSize > end - kHeaderSize) return false;
        out->assign(in, kHeaderSize, rawSize);
        return true;
    }
    if (type != kCompressed || Crc(in, kHeaderSize, end) != crc) return false;

    std::array<char, kDictionarySize> dict{};
    std::copy(kDictionaryStart, kDictionaryStart + sizeof kDictionaryStart - 1, dict.begin());
    size_t write = sizeof kDictionaryStart - 1;
    out->clear();
    out->reserve(rawSize < (1u << 24) ? rawSize : (1u << 24));
    auto emit = [&](char c) {
        *out += c;
        dict[write] = c;
        write = (write + 1) % kDictionarySize;
    };
    for (size_t at = kHeaderSize; at < end;) {
        auto control = static_cast<std::uint8_t>(in[at++]);
        for (int bit = 0; bit < 8 && at < end; ++bit) {
            if (!(control & (1u << bit))) {
                emit(in[at++]);
                continue;
            }
            if (end - at < 2) return false;
            unsigned word = (static_cast<std::uint8_t>(in[at]) << 8) | static_cast<std::uint8_t>(in[at + 1]);
            at += 2;
            size_t offset = word >> 4, length = (word & 0xF) + 2;
            if (offset == write) return out->size() == rawSize;  // the end marker
            for (size_t k = 0; k < length; ++k) emit(dict[(offset + k) % kDictionarySize]);
        }
    }
    return false;  // the data ended without its end marker
}

std::string Uncompressed(const std::string& rtf) {
    std::string out;
    PutLe32(out, static_cast<std::uint32_t>(rtf.size() + kHeaderSize - 4));
    PutLe32(out, static_cast<std::uint32_t>(rtf.size()));
    PutLe32(out, kUncompressed);
    PutLe32(out, 0);
    return out + rtf;
}

HRESULT ReadAll(IStream* s, std::string* out) {
    HRESULT hr = s->Seek(0, STREAM_SEEK_SET, nullptr);
    char chunk[16384];
    for (ULONG got = 0; Succeeded(hr); out->append(chunk, got)) {
        hr = s->Read(chunk, sizeof chunk, &got);
        if (got == 0) break;
    }
    return hr;
}

HRESULT Replace(IStream* s, const std::string& content) {
    HRESULT hr = s->Seek(0, STREAM_SEEK_SET, nullptr);
    if (Succeeded(hr)) hr = s->SetSize(0);
    if (Succeeded(hr)) hr = s->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
    if (Succeeded(hr)) hr = s->Commit(STGC_DEFAULT);
    return hr;
}

}  // namespace

HRESULT WrapCompressedRTFStream(IStream* compressed, ULONG flags, IStream** out) {
    if (!compressed || !out) return MAPI_E_INVALID_PARAMETER;
    *out = nullptr;
    if (flags & MAPI_MODIFY) {
        *out = NewPropertyStream(compressed, std::string(), true,
                                 [compressed](const std::string& rtf) { return Replace(compressed, Uncompressed(rtf)); });
        return S_OK;
    }
    std::string stored, rtf;
    HRESULT hr = ReadAll(compressed, &stored);
    if (Failed(hr)) return hr;
    if (!Decompress(stored, &rtf)) return MAPI_E_CORRUPT_DATA;
    *out = NewPropertyStream(compressed, std::move(rtf), false, nullptr);
    return S_OK;
}

HRESULT RTFSync(IMessage* message, ULONG, bool* updated) {
    if (!message || !updated) return MAPI_E_INVALID_PARAMETER;
    *updated = false;
    return S_OK;
}

}  // namespace mapi
