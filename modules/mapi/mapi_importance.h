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

// The PR_IMPORTANCE value of a mail record: its importance, or where that is
// normal, its priority; a message marked only by X-Priority or "Priority:
// urgent" shows high, as Outlook shows such a message it receives.
inline mapi::LONG PrImportanceOfMail(const mdat& Record) {
    if (Record.Importance == IMPORTANCE_LOW || Record.Importance == IMPORTANCE_HIGH) return Record.Importance;
    if (Record.Priority == PRIORITY_URGENT) return IMPORTANCE_HIGH;
    if (Record.Priority == PRIORITY_LOW) return IMPORTANCE_LOW;
    return IMPORTANCE_NORMAL;
}

// The PR_PRIORITY value of a record's priority: 1 urgent, -1 not urgent,
// 0 normal.
inline mapi::LONG PrPriorityOf(int Priority) {
    return Priority == PRIORITY_URGENT ? 1 : Priority == PRIORITY_LOW ? -1 : 0;
}
