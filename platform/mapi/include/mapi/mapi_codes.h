// Result codes of the MAPI stand-in: 32-bit HRESULT values, the same numbers
// the MAPI result-code tables publish, so that log lines and branches on them
// read as they would against a real provider.
#pragma once

#include "com/com_result.h"

namespace mapi {

// The code type, its tests and the generic COM codes are platform/com's.
using com::Failed;
using com::HRESULT;
using com::MakeCode;
using com::Succeeded;

using com::E_ACCESSDENIED;
using com::E_NOINTERFACE;
using com::S_FALSE;
using com::S_OK;

// Generic COM codes that MAPI providers answer with, by their MAPI names.
inline constexpr HRESULT MAPI_E_CALL_FAILED = com::E_FAIL;
inline constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = com::E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = com::E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;

// MAPI codes.
inline constexpr HRESULT MAPI_E_NO_SUPPORT = MakeCode(0x80040102);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = MakeCode(0x80040103);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = MakeCode(0x80040106);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = MakeCode(0x80040107);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = MakeCode(0x8004010A);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = MakeCode(0x8004011B);
inline constexpr HRESULT MAPI_E_NOT_FOUND = MakeCode(0x8004010F);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = MakeCode(0x80040111);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = MakeCode(0x80040115);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = MakeCode(0x80040117);
inline constexpr HRESULT MAPI_E_EXTENDED_ERROR = MakeCode(0x80040119);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = MakeCode(0x80040403);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = MakeCode(0x80040302);
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = MakeCode(0x80040600);
inline constexpr HRESULT MAPI_E_COLLISION = MakeCode(0x80040604);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = MakeCode(0x80040605);
inline constexpr HRESULT MAPI_E_STORE_FULL = MakeCode(0x8004060C);

// Warnings: success codes that say part of the answer is missing.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = MakeCode(0x00040380);
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = MakeCode(0x00040680);

}  // namespace mapi
