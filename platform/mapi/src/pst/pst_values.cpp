/*
 * Decodes the raw bytes of a personal folders file entry into a Value according to its property
 * type. Fixed-width types must match their width exactly, 8-bit and UTF-16 texts are cut at the
 * first NUL, and UTF-16 text becomes UTF-8. Packed longs are read in 4-byte steps, and the other
 * multi-valued data is split by its offset table. A failed size check gives a missing value with
 * MAPI_E_CORRUPT_DATA instead of reading past the bytes.
 */
#include "pst_values.h"

#include <cstdint>
#include <cstring>

#include "mapi/mapi_text.h"

namespace mapi::pst {
namespace {

// Reads width bytes starting at at as a little-endian unsigned number; callers must have checked
// that at + width lies within bytes.
std::uint64_t Little(const std::string& bytes, size_t at, size_t width) {
    std::uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    return v;
}

// UTF-16LE bytes to UTF-8, up to the first NUL.
bool Utf16Text(const std::string& bytes, std::string* out) {
    // Odd sizes are refused, and an even run stops at the first 0 unit, so the bytes H, 0, i, 0,
    // 0, 0 give Hi.
    if (bytes.size() % 2) return false;
    std::u16string w;
    for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
        auto c = static_cast<char16_t>(Little(bytes, k, 2));
        if (c == 0) break;
        w.push_back(c);
    }
    *out = Utf16ToUtf8(w.c_str());
    return true;
}

// Keeps everything before the first NUL, or the whole string when it has none.
std::string Text8(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Variable-size multi-valued data: a count, an offset per value, then the
// values, each running to the next offset.
bool SplitMulti(const std::string& bytes, std::vector<std::string>* parts) {
    if (bytes.size() < 4) return false;
    std::uint64_t count = Little(bytes, 0, 4);
    // Refusing a count whose offset table would not fit keeps every later Little call in range.
    if (count > (bytes.size() - 4) / 4) return false;
    size_t head = 4 + 4 * static_cast<size_t>(count);
    for (size_t k = 0; k < count; ++k) {
        std::uint64_t from = Little(bytes, 4 + 4 * k, 4);
        // Each value ends at the next offset and the last one at the end of the data: with 20
        // bytes and offsets 12 and 16, the parts are bytes 12 to 16 and 16 to 20.
        std::uint64_t to = k + 1 < count ? Little(bytes, 8 + 4 * k, 4) : bytes.size();
        if (from < head || from > to || to > bytes.size()) return false;
        parts->push_back(bytes.substr(from, to - from));
    }
    return true;
}

size_t FixedWidth(ULONG type) {
    switch (type) {
    case PT_SHORT: return 2;
    case PT_LONG:
    case PT_FLOAT: return 4;
    case PT_DOUBLE:
    case PT_APPTIME:
    case PT_CURRENCY:
    case PT_I8:
    case PT_SYSTIME: return 8;
    case PT_CLSID: return 16;
    default: return 0;
    }
}

}  // namespace

bool IsKeptType(ULONG type) {
    switch (type) {
    case PT_SHORT: case PT_LONG: case PT_FLOAT: case PT_DOUBLE: case PT_APPTIME: case PT_CURRENCY:
    case PT_I8: case PT_SYSTIME: case PT_CLSID: case PT_BOOLEAN: case PT_STRING8: case PT_UNICODE:
    case PT_BINARY: case PT_MV_LONG: case PT_MV_STRING8: case PT_MV_UNICODE: case PT_MV_BINARY: return true;
    default: return false;
    }
}

Value DecodeValue(ULONG type, const std::string& bytes) {
    if (!IsKeptType(type)) return Value::Missing(MAPI_E_INVALID_TYPE);
    Value v;
    v.type = type;
    const Value bad = Value::Missing(MAPI_E_CORRUPT_DATA);
    // PT_CURRENCY, PT_I8 and PT_SYSTIME land as signed 64-bit integers, and PT_SHORT is
    // sign-extended from its 2 bytes.
    if (size_t width = FixedWidth(type)) {
        if (bytes.size() != width) return bad;
        if (type == PT_CLSID) v.s = bytes;
        else if (type == PT_FLOAT) {
            auto bits = static_cast<std::uint32_t>(Little(bytes, 0, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v.d = f;
        } else if (type == PT_DOUBLE || type == PT_APPTIME) {
            std::uint64_t bits = Little(bytes, 0, 8);
            std::memcpy(&v.d, &bits, sizeof v.d);
        } else if (width == 2) {
            v.i = static_cast<std::int16_t>(Little(bytes, 0, 2));
        } else if (width == 4) {
            v.i = static_cast<std::int32_t>(Little(bytes, 0, 4));
        } else {
            v.i = static_cast<std::int64_t>(Little(bytes, 0, 8));
        }
        return v;
    }
    switch (type) {
    case PT_BOOLEAN:
        if (bytes.empty() || bytes.size() > 4) return bad;
        // Takes 1 to 4 bytes read little-endian, and any nonzero value becomes 1.
        v.i = Little(bytes, 0, bytes.size()) != 0;
        return v;
    case PT_STRING8: v.s = Text8(bytes); return v;
    case PT_UNICODE: return Utf16Text(bytes, &v.s) ? v : bad;
    case PT_BINARY: v.s = bytes; return v;
    case PT_MV_LONG:
        // Packed 4-byte values with no count, so the size alone gives the number of values.
        if (bytes.size() % 4) return bad;
        for (size_t k = 0; k < bytes.size(); k += 4) v.mvi.push_back(static_cast<std::int32_t>(Little(bytes, k, 4)));
        return v;
    // Only PT_MV_STRING8, PT_MV_UNICODE and PT_MV_BINARY reach here; one bad part voids the whole
    // value.
    default: {
        std::vector<std::string> parts;
        if (!SplitMulti(bytes, &parts)) return bad;
        for (std::string& p : parts) {
            if (type == PT_MV_UNICODE) {
                std::string text;
                if (!Utf16Text(p, &text)) return bad;
                v.mvs.push_back(std::move(text));
            } else {
                v.mvs.push_back(type == PT_MV_STRING8 ? Text8(p) : std::move(p));
            }
        }
        return v;
    }
    }
}

void StripSubjectMarker(Value& v) {
    // Drops the marker byte and the byte after it, so 0x01, 0x04 followed by RE: Hi becomes RE:
    // Hi.
    if (v.present() && v.s.size() >= 2 && v.s[0] == '\x01') v.s.erase(0, 2);
}

}  // namespace mapi::pst
