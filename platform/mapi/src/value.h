// A property value as the stand-in keeps it: owned storage, texts in UTF-8
// (Unicode values) or as their 8-bit bytes, and the conversions to and from
// the callers' tagged values, including the coercions callers rely on (an
// 8-bit text asked for as Unicode and the other way round).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mapi/mapi_codes.h"
#include "mapi/mapi_tags.h"
#include "mapi/mapi_types.h"

namespace mapi {

struct Value {
    ULONG type = PT_ERROR;  // PT_ERROR: no value; i holds the reason
    std::int64_t i = 0;     // integers, booleans, times (100 ns since 1601), error codes
    double d = 0;           // floating types
    std::string s;          // PT_STRING8 bytes, PT_UNICODE as UTF-8, PT_BINARY, PT_CLSID
    // Multi-valued texts and binaries; the other fixed-width multi-valued
    // types (all but PT_MV_LONG) keep each element as its little-endian bytes.
    std::vector<std::string> mvs;
    std::vector<std::int64_t> mvi; // multi-valued integers

    static Value Missing(HRESULT reason);
    static Value Long(std::int64_t v, ULONG type = PT_LONG);
    static Value Text(std::string utf8);  // PT_UNICODE
    static Value Binary(std::string bytes);
    bool present() const { return type != PT_ERROR; }
};

// The width of one element of a fixed-width multi-valued type kept as
// bytes in mvs (PT_MV_SHORT, _FLOAT, _DOUBLE, _CURRENCY, _APPTIME, _SYSTIME,
// _CLSID, _I8); 0 for every other type.
size_t FixedMultiWidth(ULONG type);

// Values of one object by property id: one value per id, whatever its type.
using PropMap = std::map<ULONG, Value>;

// A caller's value as kept (Unicode texts to UTF-8); an unknown type gives a
// missing value with MAPI_E_INVALID_TYPE.
Value FromPropValue(const SPropValue& v);

// The value in the asked type: the same type or PT_UNSPECIFIED as kept, 8-bit
// and Unicode texts (single or multi-valued) converted; anything else is
// missing with MAPI_E_INVALID_TYPE.
Value Coerce(const Value& v, ULONG type);

// Fills a caller's value for the asked tag, with storage from the buffer
// base; a missing or unconvertible value becomes a PT_ERROR value.
HRESULT ToPropValue(const Value& v, ULONG tag, void* base, SPropValue* out);

// The content of a property stream and back: texts as their 8-bit bytes or
// UTF-16LE, binaries as they are.
std::string StreamBytes(const Value& v);
Value FromStreamBytes(ULONG type, std::string bytes);

// Orders two values of one type (texts case-insensitively in ASCII); a
// missing value sorts before any value.
int CompareValues(const Value& a, const Value& b);

// 8-bit texts (single or multi-valued) of an item written in another code
// page than the stand-in's Western one, as Unicode values; other values and
// code pages without a converter stay as they are.
Value FromCodePage(Value v, int codePage);
// The type FromCodePage gives values of this type in that code page.
ULONG TypeInCodePage(ULONG type, int codePage);

// Storage form of multi-valued values (count-prefixed pieces).
std::string PackMulti(const Value& v);
bool UnpackMulti(const std::string& blob, Value& v);

}  // namespace mapi
