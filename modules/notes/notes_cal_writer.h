// The calendar entry writer: one calendar record as an appointment note of
// the open Notes mail (or reservations) database, with the calendar items,
// the attendees' response notes and the filing into "$Alarms"; repeating
// records go to the recurring writer under /D127. The routines below the
// entry point are shared with the recurring writer.
#pragma once

#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

// What the writers answer: 0 once the entry is stored, else the step that
// stored nothing.
enum : int {
    CAL_CREATE_FAILED = 1,
    CAL_FORM_FAILED = 2,
    CAL_SUBJECT_FAILED = 6,
    CAL_SAVE_FAILED = 7,
};

// Writes one calendar record, with the key WriteMsg looked up; 0 when it is
// stored, else one of the codes above.
int WriteNotesCal(mdat* Record, const char* WorkDir);

// Fills an open note with the calendar items; Save stores it, SetId (under
// /QOR2) gives it the record's hash as its universal id. 0, or the code of
// the step that failed (the note is then not saved).
int WriteStandardCal(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, bool Save, bool SetId);

// One response note per attendee who answered (accepted, declined,
// tentative), each a copy of the stored entry saved once, complete, with a
// key of its own; one the database already holds is not written again. The
// first failure ends them (logged) and gives false.
bool WriteAttendeeResponses(mdat* Record, notes::NOTEHANDLE Entry, const char* WorkDir);
// An entry an earlier run stored (Keyed holds its item's key) and maybe did
// not finish, its job killed: writes the answers it lacks. False (logged)
// when one cannot be written.
bool CompleteWrittenCal(mdat* Record, notes::NOTEID Keyed, const char* WorkDir);

// Files an entry with a reminder into "$Alarms"; true when filed or not
// needed.
bool WriteCalAlarms(const mdat* Record, notes::NOTEID Entry);

// The record's hash as the 32 upper-case hex digits of a universal id;
// SetId gives Note that universal id.
std::string MakeApptUNID(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, bool SetId);

// One time value of the local start, or a time list of one value per day
// from Start to End.
void SetCalendarDays(notes::NOTEHANDLE Note, const char* Item, const FILETIME& Start, const FILETIME& End);

// A text list item of the '^'-separated entries of Text (up to 2047
// characters); false when Text holds no entry.
bool SetTextList(notes::NOTEHANDLE Note, const char* Item, const char* Text);

// A time list item (flags summary) of the dates, cut to what one list
// holds (logged).
void SetTimeList(notes::NOTEHANDLE Note, const char* Item, const notes::TIMEDATE* Dates, size_t Count);

// Appends the $REF item: a count 1 and the universal id of Parent; false
// when it cannot be added (logged with Label).
bool AppendParentRef(notes::NOTEHANDLE Note, notes::NOTEHANDLE Parent, const char* Label);
