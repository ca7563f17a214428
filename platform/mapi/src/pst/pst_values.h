// The values of a personal folders file as the stand-in keeps them: an
// entry's bytes decoded by its value type. A value whose size disagrees with
// its type is left out rather than read past.
#pragma once

#include <string>

#include "../value.h"

namespace mapi::pst {

// The value of raw entry data, or a missing value with MAPI_E_CORRUPT_DATA
// (size and type disagree) or MAPI_E_INVALID_TYPE (a type the stand-in does
// not keep).
Value DecodeValue(ULONG type, const std::string& bytes);

// True for the value types DecodeValue keeps.
bool IsKeptType(ULONG type);

// 8-bit texts (single or multi-valued) of an item written in another code
// page than the stand-in's Western one, as Unicode values; other values and
// code pages ICU does not know stay as they are.
Value FromCodePage(Value v, int codePage);
// The type FromCodePage gives values of this type in that code page.
ULONG TypeInCodePage(ULONG type, int codePage);

// A subject as the file stores it may start with 0x01 and the length of
// its prefix ("RE: "); callers see the subject without those two characters.
void StripSubjectMarker(Value& v);

}  // namespace mapi::pst
