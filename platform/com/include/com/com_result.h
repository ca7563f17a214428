// Result codes of the COM-shaped stand-ins: 32-bit HRESULT values with the
// numbers the COM result-code tables publish, so that log lines and branches
// on them read as they would against the real libraries. Negative is failure.
#pragma once

#include <cstdint>

namespace com {

using HRESULT = std::int32_t;
using LONG = std::int32_t;

constexpr HRESULT MakeCode(std::uint32_t value) { return static_cast<HRESULT>(value); }

constexpr bool Failed(HRESULT hr) { return hr < 0; }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = MakeCode(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeCode(0x80004002);
inline constexpr HRESULT E_POINTER = MakeCode(0x80004003);
inline constexpr HRESULT E_FAIL = MakeCode(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = MakeCode(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeCode(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeCode(0x80070057);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeCode(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = MakeCode(0x8003001E);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeCode(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeCode(0x800401F0);

// The code an errno value maps to (HRESULT_FROM_WIN32 of the nearest error).
HRESULT FromErrno(int error);

}  // namespace com
