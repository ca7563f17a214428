// Importance between PR_IMPORTANCE and the record. Both use one scale
// (0 low, 1 normal, 2 high), but a cleared record field reads as low: a
// missing or unknown value is normal on either side.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

// The record's importance of a PR_IMPORTANCE value (null when missing).
inline int ImportanceOfProp(const mapi::SPropValue* Value) {
    return Value && (Value->Value.l == IMPORTANCE_LOW || Value->Value.l == IMPORTANCE_HIGH) ? Value->Value.l
                                                                                             : IMPORTANCE_NORMAL;
}

// The PR_IMPORTANCE value of a record's importance.
inline mapi::LONG PrImportanceOf(int Importance) {
    return Importance == IMPORTANCE_LOW || Importance == IMPORTANCE_HIGH ? Importance : IMPORTANCE_NORMAL;
}
