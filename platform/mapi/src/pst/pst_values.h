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

// A subject as the file stores it may start with 0x01 and the length of
// its prefix ("RE: "); callers see the subject without those two characters.
void StripSubjectMarker(Value& v);

}  // namespace mapi::pst
