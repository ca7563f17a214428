// The attendees' answers to calendar entries, as the calendar writers keep
// them: a response note ("Notice") per answer, whose $REF names the entry,
// "InviteeName" the attendee and "NoticeType" the answer. The calendar
// reader asks for each attendee of an entry it reads.
#pragma once

#include <string>

#include "notes/notes_types.h"

// The universal id of the note the $REF item of Note names (the entry of
// an answer, the parent of a repeating entry's instance); false without one.
bool ParentRef(notes::NOTEHANDLE Note, notes::UNID* Unid);
// The answer (RESP_ACCEPTED, RESP_DECLINED, RESP_TENTATIVE, else RESP_NONE)
// of the attendee of that address or name to the entry whose universal id
// EntryUnid is. The response notes of the session database are read once,
// the first time an entry asks.
int AttendeeAnswer(const std::string& EntryUnid, const std::string& Attendee);
// Drops what was read (at the end of a calendar folder).
void ForgetAnswers();
