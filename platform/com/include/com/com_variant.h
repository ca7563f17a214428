// Automation values (VARIANT) of the kinds the stand-ins pass: empty, null,
// 16- and 32-bit integers, boolean, text, date and dispatch. A VARIANT owns
// its text (freed by VariantClear) and one reference to its dispatch object.
#pragma once

#include <cstdint>

#include "com_dispatch.h"
#include "com_string.h"

namespace com {

using VARTYPE = std::uint16_t;
using SHORT = std::int16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;  // automation date: days since 1899-12-30, local time

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_DATE = 7;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_BOOL = 11;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeCode(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeCode(0x80020005);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeCode(0x80020009);
inline constexpr HRESULT DISP_E_BADINDEX = MakeCode(0x8002000B);

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        SHORT iVal;
        LONG lVal;
        VARIANT_BOOL boolVal;
        DATE date;
        BSTR bstrVal;
        IDispatch* pdispVal;
    };
    VARIANT() : lVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees the text, releases the object, and leaves the value empty.
HRESULT VariantClear(VARIANT* v);
// A copy with its own text and its own reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);

// Owns one value: cleared when the holder goes.
struct Variant {
    VARIANT v;
    Variant() = default;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v); }

    static void Empty(VARIANT* out) { VariantClear(out); }
    // Each setter clears what the value held first.
    void SetI2(SHORT n);
    void SetI4(LONG n);
    void SetBool(bool b);
    void SetDate(DATE d);
    void SetNull();
    // False when out of memory.
    bool SetText(std::u16string_view text);
    // Takes its own reference.
    void SetDispatch(IDispatch* object);
};

// An index argument as a number: 16- or 32-bit integers only.
// DISP_E_TYPEMISMATCH for any other kind.
HRESULT IndexOf(const VARIANT& v, LONG* n);
// A text argument: VT_BSTR only (a null text is the empty text).
HRESULT TextOf(const VARIANT& v, std::u16string* text);

}  // namespace com
