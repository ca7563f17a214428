/*
 * Converts property values between the callers' tagged SPropValue form and the owned Value form,
 * and orders, serializes and re-encodes kept values. FromPropValue copies a caller's union into
 * owned strings and integers, and Coerce adjusts 8-bit and Unicode texts to the type a caller asks
 * for. ToPropValue then writes the coerced value into a caller's SPropValue, chaining every piece
 * onto one MAPIAllocateMore base so freeing the base releases it all. StreamBytes/FromStreamBytes
 * and PackMulti/UnpackMulti give the byte forms for streams and multi-valued storage.
 * CompareValues orders values, and FromCodePage turns 8-bit texts of another code page into
 * Unicode values.
 */
#include "value.h"

#include <cstring>
#include <type_traits>

#include "mapi/mapi_alloc.h"
#include "mapi/mapi_codepage.h"
#include "mapi/mapi_text.h"

namespace mapi {

// Leaves type at its default PT_ERROR so present() is false; the HRESULT reason rides in i, which
// ToPropValue later writes as the PT_ERROR value's err.
Value Value::Missing(HRESULT reason) {
    Value v;
    v.i = reason;
    return v;
}

// Every integer-like type shares i, so the type argument alone decides how ToPropValue narrows the
// number when it is handed out.
Value Value::Long(std::int64_t n, ULONG type) {
    Value v;
    v.type = type;
    v.i = n;
    return v;
}

Value Value::Text(std::string utf8) {
    Value v;
    v.type = PT_UNICODE;
    v.s = std::move(utf8);
    return v;
}

Value Value::Binary(std::string bytes) {
    Value v;
    v.type = PT_BINARY;
    v.s = std::move(bytes);
    return v;
}

namespace {

// A zero count yields an empty string without touching lpb, so a null pointer with cb 0 is
// accepted.
std::string Bytes(const SBinary& b) {
    return b.cb ? std::string(reinterpret_cast<const char*>(b.lpb), b.cb) : std::string();
}

// Joins the two 32-bit halves into one 64-bit count, e.g. high 1 and low 2 give 0x100000002;
// IntToFileTime splits it back the same way, so a round trip keeps every bit.
std::int64_t FileTimeToInt(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                     ft.dwLowDateTime);
}

// FILETIME lists dwLowDateTime first, so the low half goes in the first brace position.
FILETIME IntToFileTime(std::int64_t n) {
    auto u = static_cast<std::uint64_t>(n);
    return FILETIME{static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(u >> 32)};
}

bool IsTextType(ULONG t) { return t == PT_STRING8 || t == PT_UNICODE; }

// Only PT_STRING8 and PT_UNICODE reach here; differing types convert toward the target, using the
// Western code page for the 8-bit side.
std::string ConvertText(const std::string& s, ULONG from, ULONG to) {
    if (from == to) return s;
    return to == PT_UNICODE ? AnsiToUtf8(s) : Utf8ToAnsi(s);
}

// The elements of a caller's fixed-width array as their bytes (the
// platform is little-endian, as the file formats are).
template <class T>
void FixedPieces(const SFixedArray<T>& a, Value* v) {
    static_assert(std::is_trivially_copyable_v<T>);
    // One piece per element, each sizeof(T) long, e.g. three PT_MV_SHORT values give three 2-byte
    // strings; MoreFixed reads them back by the same width.
    for (ULONG k = 0; k < a.cValues; ++k) v->mvs.emplace_back(reinterpret_cast<const char*>(&a.lp[k]), sizeof(T));
}

}  // namespace

// The type comes from the tag; a PT_ERROR tag lands in the PT_ERROR case, so the result is not
// present and carries the caller's error code as its reason.
Value FromPropValue(const SPropValue& pv) {
    Value v;
    v.type = PROP_TYPE(pv.ulPropTag);
    const PropValueUnion& u = pv.Value;
    switch (v.type) {
    case PT_SHORT: v.i = u.i; break;
    case PT_LONG: v.i = u.l; break;
    // Any nonzero boolean is kept as 1.
    case PT_BOOLEAN: v.i = u.b ? 1 : 0; break;
    case PT_FLOAT: v.d = u.flt; break;
    case PT_DOUBLE:
    case PT_APPTIME: v.d = u.dbl; break;
    case PT_CURRENCY:
    case PT_I8: v.i = u.li; break;
    case PT_SYSTIME: v.i = FileTimeToInt(u.ft); break;
    case PT_ERROR: v.i = u.err; break;
    // Null string pointers, single or in an array, are kept as empty texts rather than refused.
    case PT_STRING8: v.s = u.lpszA ? u.lpszA : ""; break;
    case PT_UNICODE: v.s = u.lpszW ? Utf16ToUtf8(u.lpszW) : ""; break;
    case PT_BINARY: v.s = Bytes(u.bin); break;
    case PT_CLSID:
        // A CLSID is kept as its 16 raw bytes in s, so a null pointer leaves nothing to copy and
        // the whole value is refused.
        if (!u.lpguid) return Value::Missing(MAPI_E_INVALID_PARAMETER);
        v.s.assign(reinterpret_cast<const char*>(u.lpguid), sizeof(GUID));
        break;
    case PT_MV_LONG:
        // PT_MV_LONG is the only fixed-width multi-valued type kept as integers in mvi; the others
        // go through FixedPieces into mvs.
        for (ULONG k = 0; k < u.MVl.cValues; ++k) v.mvi.push_back(u.MVl.lpl[k]);
        break;
    case PT_MV_STRING8:
        for (ULONG k = 0; k < u.MVszA.cValues; ++k)
            v.mvs.emplace_back(u.MVszA.lppszA[k] ? u.MVszA.lppszA[k] : "");
        break;
    case PT_MV_UNICODE:
        for (ULONG k = 0; k < u.MVszW.cValues; ++k)
            v.mvs.push_back(u.MVszW.lppszW[k] ? Utf16ToUtf8(u.MVszW.lppszW[k]) : "");
        break;
    case PT_MV_BINARY:
        for (ULONG k = 0; k < u.MVbin.cValues; ++k) v.mvs.push_back(Bytes(u.MVbin.lpbin[k]));
        break;
    case PT_MV_SHORT: FixedPieces(u.MVi, &v); break;
    case PT_MV_FLOAT: FixedPieces(u.MVflt, &v); break;
    case PT_MV_DOUBLE: FixedPieces(u.MVdbl, &v); break;
    case PT_MV_CURRENCY: FixedPieces(u.MVcur, &v); break;
    case PT_MV_APPTIME: FixedPieces(u.MVat, &v); break;
    case PT_MV_SYSTIME: FixedPieces(u.MVft, &v); break;
    case PT_MV_CLSID: FixedPieces(u.MVguid, &v); break;
    case PT_MV_I8: FixedPieces(u.MVli, &v); break;
    default:
        return Value::Missing(MAPI_E_INVALID_TYPE);
    }
    return v;
}

// The widths equal the sizes of the element types FixedPieces copies, e.g. 8 for a FILETIME or an
// 8-byte integer and 16 for a GUID; PT_MV_LONG gives 0 because its elements live in mvi, not as
// bytes.
size_t FixedMultiWidth(ULONG type) {
    switch (type) {
    case PT_MV_SHORT: return 2;
    case PT_MV_FLOAT: return 4;
    case PT_MV_DOUBLE:
    case PT_MV_CURRENCY:
    case PT_MV_APPTIME:
    case PT_MV_SYSTIME:
    case PT_MV_I8: return 8;
    case PT_MV_CLSID: return 16;
    default: return 0;
    }
}

// Missing values and matching or unspecified types pass through unchanged; otherwise only
// text-to-text conversions are allowed, and single and multi-valued forms are not mixed, e.g.
// PT_STRING8 asked as PT_MV_UNICODE is refused.
Value Coerce(const Value& v, ULONG type) {
    if (!v.present() || type == PT_UNSPECIFIED || type == v.type) return v;
    bool single = IsTextType(type) && IsTextType(v.type);
    bool multi = (type & MV_FLAG) && (v.type & MV_FLAG) && IsTextType(type & ~MV_FLAG) &&
                 IsTextType(v.type & ~MV_FLAG);
    if (!single && !multi) return Value::Missing(MAPI_E_INVALID_TYPE);
    Value out = v;
    out.type = type;
    // Strips MV_FLAG so ConvertText sees the element types; e.g. PT_MV_STRING8 asked as
    // PT_MV_UNICODE converts each element of mvs from the Western page to UTF-8.
    ULONG from = v.type & ~MV_FLAG, to = type & ~MV_FLAG;
    if (single) out.s = ConvertText(v.s, from, to);
    for (auto& s : out.mvs) s = ConvertText(s, from, to);
    return out;
}

namespace {

// Allocates one byte more than the content and writes a trailing zero, so 8-bit texts come out
// terminated while binaries keep cb at the content length; an empty string still gets a one-byte
// buffer.
HRESULT MoreBytes(const std::string& s, void* base, BYTE** out) {
    void* p = nullptr;
    HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(s.size() + 1), base, &p);
    if (Failed(hr)) return hr;
    std::memcpy(p, s.data(), s.size());
    static_cast<BYTE*>(p)[s.size()] = 0;
    *out = static_cast<BYTE*>(p);
    return S_OK;
}

HRESULT MoreText8(const std::string& s, void* base, char** out) {
    BYTE* p = nullptr;
    HRESULT hr = MoreBytes(s, base, &p);
    *out = reinterpret_cast<char*>(p);
    return hr;
}

// Sizes the buffer in UTF-16 units plus a terminator, e.g. "é" is one unit and takes 4 bytes.
HRESULT MoreText16(const std::string& utf8, void* base, char16_t** out) {
    std::u16string w = Utf8ToUtf16(utf8);
    void* p = nullptr;
    HRESULT hr = MAPIAllocateMore(static_cast<ULONG>((w.size() + 1) * sizeof(char16_t)), base, &p);
    if (Failed(hr)) return hr;
    auto* dst = static_cast<char16_t*>(p);
    for (size_t k = 0; k < w.size(); ++k) dst[k] = w[k];
    dst[w.size()] = 0;
    *out = dst;
    return S_OK;
}

// Asks for at least one element, so an empty array still gets its own buffer while the caller sets
// cValues to the true count, which may be 0.
template <typename T>
HRESULT MoreArrayOfOneAtLeast(size_t n, void* base, T** out) {
    void* p = nullptr;
    HRESULT hr = MAPIAllocateMore(static_cast<ULONG>(sizeof(T) * (n ? n : 1)), base, &p);
    *out = static_cast<T*>(p);
    return hr;
}

// A fixed-width array from the elements' bytes; a piece of the wrong width
// (only a damaged store holds one) gives a zero element.
template <class T>
HRESULT MoreFixed(const Value& v, void* base, SFixedArray<T>* out) {
    out->cValues = static_cast<ULONG>(v.mvs.size());
    HRESULT hr = MoreArrayOfOneAtLeast(v.mvs.size(), base, &out->lp);
    for (size_t k = 0; Succeeded(hr) && k < v.mvs.size(); ++k) {
        std::memset(&out->lp[k], 0, sizeof(T));
        if (v.mvs[k].size() == sizeof(T)) std::memcpy(&out->lp[k], v.mvs[k].data(), sizeof(T));
    }
    return hr;
}

}  // namespace

// Coerces first, so a caller asking PT_UNICODE for a kept 8-bit text gets it converted; the tag
// written back keeps the asked id but takes the coerced value's type, which for PT_UNSPECIFIED is
// the kept type.
HRESULT ToPropValue(const Value& kept, ULONG tag, void* base, SPropValue* out) {
    Value v = Coerce(kept, PROP_TYPE(tag));
    std::memset(out, 0, sizeof *out);
    // A missing or unconvertible value does not fail the call: it is reported inside the value as
    // PT_ERROR with the reason, and S_OK is returned.
    if (!v.present()) {
        out->ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
        out->Value.err = static_cast<LONG>(v.i);
        return S_OK;
    }
    out->ulPropTag = PROP_TAG(v.type, PROP_ID(tag));
    PropValueUnion& u = out->Value;
    HRESULT hr = S_OK;
    auto count = [](size_t n) { return static_cast<ULONG>(n); };
    switch (v.type) {
    // Narrowing keeps the low 16 bits, e.g. 70000 kept as PT_SHORT is handed out as 4464.
    case PT_SHORT: u.i = static_cast<std::int16_t>(v.i); break;
    case PT_LONG: u.l = static_cast<LONG>(v.i); break;
    case PT_BOOLEAN: u.b = v.i ? 1 : 0; break;
    case PT_FLOAT: u.flt = static_cast<float>(v.d); break;
    case PT_DOUBLE:
    case PT_APPTIME: u.dbl = v.d; break;
    case PT_CURRENCY:
    case PT_I8: u.li = v.i; break;
    case PT_SYSTIME: u.ft = IntToFileTime(v.i); break;
    case PT_STRING8: hr = MoreText8(v.s, base, &u.lpszA); break;
    case PT_UNICODE: hr = MoreText16(v.s, base, &u.lpszW); break;
    case PT_BINARY:
        u.bin.cb = count(v.s.size());
        hr = MoreBytes(v.s, base, &u.bin.lpb);
        break;
    case PT_CLSID:
        hr = MoreArrayOfOneAtLeast(1, base, &u.lpguid);
        if (Succeeded(hr) && v.s.size() == sizeof(GUID)) std::memcpy(u.lpguid, v.s.data(), sizeof(GUID));
        break;
    case PT_MV_LONG:
        u.MVl.cValues = count(v.mvi.size());
        hr = MoreArrayOfOneAtLeast(v.mvi.size(), base, &u.MVl.lpl);
        for (size_t k = 0; Succeeded(hr) && k < v.mvi.size(); ++k) u.MVl.lpl[k] = static_cast<LONG>(v.mvi[k]);
        break;
    case PT_MV_STRING8:
        u.MVszA.cValues = count(v.mvs.size());
        hr = MoreArrayOfOneAtLeast(v.mvs.size(), base, &u.MVszA.lppszA);
        // Every element is allocated on the same base; the loop stops at the first failed
        // allocation and returns its code.
        for (size_t k = 0; Succeeded(hr) && k < v.mvs.size(); ++k) hr = MoreText8(v.mvs[k], base, &u.MVszA.lppszA[k]);
        break;
    case PT_MV_UNICODE:
        u.MVszW.cValues = count(v.mvs.size());
        hr = MoreArrayOfOneAtLeast(v.mvs.size(), base, &u.MVszW.lppszW);
        for (size_t k = 0; Succeeded(hr) && k < v.mvs.size(); ++k) hr = MoreText16(v.mvs[k], base, &u.MVszW.lppszW[k]);
        break;
    case PT_MV_SHORT: hr = MoreFixed(v, base, &u.MVi); break;
    case PT_MV_FLOAT: hr = MoreFixed(v, base, &u.MVflt); break;
    case PT_MV_DOUBLE: hr = MoreFixed(v, base, &u.MVdbl); break;
    case PT_MV_CURRENCY: hr = MoreFixed(v, base, &u.MVcur); break;
    case PT_MV_APPTIME: hr = MoreFixed(v, base, &u.MVat); break;
    case PT_MV_SYSTIME: hr = MoreFixed(v, base, &u.MVft); break;
    case PT_MV_CLSID: hr = MoreFixed(v, base, &u.MVguid); break;
    case PT_MV_I8: hr = MoreFixed(v, base, &u.MVli); break;
    case PT_MV_BINARY:
        u.MVbin.cValues = count(v.mvs.size());
        hr = MoreArrayOfOneAtLeast(v.mvs.size(), base, &u.MVbin.lpbin);
        for (size_t k = 0; Succeeded(hr) && k < v.mvs.size(); ++k) {
            u.MVbin.lpbin[k].cb = count(v.mvs[k].size());
            hr = MoreBytes(v.mvs[k], base, &u.MVbin.lpbin[k].lpb);
        }
        break;
    // Other types get only the tag; the union stays zeroed and S_OK is returned.
    default:
        break;
    }
    return hr;
}

// Unicode texts go out as UTF-16LE bytes, e.g. "Hi" becomes the four bytes H 0 i 0; every other
// type, 8-bit texts included, is its kept bytes.
std::string StreamBytes(const Value& v) {
    return v.type == PT_UNICODE ? Utf16ToBytes(Utf8ToUtf16(v.s)) : v.s;
}

// The reverse of StreamBytes; for PT_UNICODE an odd trailing byte has no partner and BytesToUtf16
// drops it.
Value FromStreamBytes(ULONG type, std::string bytes) {
    Value v;
    v.type = type;
    v.s = type == PT_UNICODE ? Utf16ToUtf8(BytesToUtf16(bytes)) : std::move(bytes);
    return v;
}

namespace {

// Only A to Z are folded, so bytes of UTF-8 or 8-bit accented letters compare by value; when one
// text is a prefix of the other the shorter sorts first, e.g. "abc" before "ABCD".
int CompareTextNoCase(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < n; ++k) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        auto ca = static_cast<unsigned char>(lower(a[k]));
        auto cb = static_cast<unsigned char>(lower(b[k]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Uses only operator<, so strings and vectors compare lexicographically.
template <typename T>
int Three(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

int CompareValues(const Value& a, const Value& b) {
    // Three on the presence flags puts a missing value first (false before true) and makes two
    // missing values equal, whatever their reasons.
    if (!a.present() || !b.present()) return Three(a.present(), b.present());
    switch (a.type) {
    case PT_FLOAT:
    case PT_DOUBLE:
    case PT_APPTIME: return Three(a.d, b.d);
    case PT_STRING8:
    case PT_UNICODE: return CompareTextNoCase(a.s, b.s);
    case PT_BINARY:
    case PT_CLSID: return Three(a.s, b.s);
    default:
        // Multi-valued values compare element by element: mvi when a's mvs is empty, otherwise
        // mvs, so fixed-width pieces compare as raw bytes.
        if (a.type & MV_FLAG) return a.mvs.empty() ? Three(a.mvi, b.mvi) : Three(a.mvs, b.mvs);
        return Three(a.i, b.i);
    }
}

// Writes a 4-byte little-endian count, then for PT_MV_LONG each value as 4 bytes and for other
// types each piece as a 4-byte length plus its bytes; e.g. {"ab", "c"} packs to 15 bytes: 02 00 00
// 00, 02 00 00 00 a b, 01 00 00 00 c.
std::string PackMulti(const Value& v) {
    std::string out;
    auto put32 = [&](std::uint32_t n) {
        for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    };
    if (v.type == PT_MV_LONG) {
        put32(static_cast<std::uint32_t>(v.mvi.size()));
        // Only the low 32 bits of each integer are written, e.g. -1 becomes FF FF FF FF.
        for (auto n : v.mvi) put32(static_cast<std::uint32_t>(n));
        return out;
    }
    put32(static_cast<std::uint32_t>(v.mvs.size()));
    for (const auto& s : v.mvs) {
        put32(static_cast<std::uint32_t>(s.size()));
        out += s;
    }
    return out;
}

// Appends to v.mvi or v.mvs according to v.type, which the caller sets first; returns false on a
// short blob or trailing bytes, leaving the elements read so far in v.
bool UnpackMulti(const std::string& blob, Value& v) {
    size_t at = 0;
    auto get32 = [&](std::uint32_t& n) {
        // Subtracting from the size rather than adding to at cannot overflow, since at never
        // passes the blob's end.
        if (blob.size() - at < 4) return false;
        n = 0;
        for (int k = 0; k < 4; ++k) n |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(blob[at + k])) << (8 * k);
        at += 4;
        return true;
    };
    std::uint32_t count = 0;
    if (!get32(count)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t n = 0;
        if (!get32(n)) return false;
        if (v.type == PT_MV_LONG) {
            // The 32 bits are read back as signed, so FF FF FF FF returns as -1.
            v.mvi.push_back(static_cast<std::int32_t>(n));
            continue;
        }
        if (blob.size() - at < n) return false;
        v.mvs.push_back(blob.substr(at, n));
        at += n;
    }
    return at == blob.size();
}

// Only PT_STRING8 and PT_MV_STRING8 change, and only for a page other than the Western one that
// has a converter name; e.g. PT_MV_STRING8 in such a page becomes PT_MV_UNICODE.
ULONG TypeInCodePage(ULONG type, int codePage) {
    if (type != PT_STRING8 && type != PT_MV_STRING8) return type;
    if (codePage == kWesternCodePage || !CodePageConverterName(codePage)) return type;
    return type == PT_STRING8 ? PT_UNICODE : PT_MV_UNICODE;
}

// Decides through TypeInCodePage, so both give the same type; when the converter cannot be opened
// the value comes back still 8-bit.
Value FromCodePage(Value v, int codePage) {
    const ULONG type = TypeInCodePage(v.type, codePage);
    if (type == v.type) return v;
    // One converter for every string of the value: each flush leaves it
    // ready for the next.
    CodePageChunks chunks(codePage);
    if (!chunks.Valid()) return v;
    const auto convert = [&chunks](std::string& text) {
        text = chunks.Convert(text.data(), text.size()) + chunks.Finish();
    };
    if (v.type == PT_STRING8) convert(v.s);
    else
        for (std::string& text : v.mvs) convert(text);
    // The type changes only after every string is converted, so s or mvs already hold UTF-8 once
    // it reads as Unicode.
    v.type = type;
    return v;
}

}  // namespace mapi
