// People and dates as the writers put them into Notes items: the text of a
// name item for the sender or a recipient, and Notes time values from UTC
// dates or date parts.
#pragma once

#include "mdat.h"
#include "notes/notes_types.h"

// Index -1: the sender; any other index: that recipient. The result stays in
// one module buffer (AddressBuffer) until the next call.
void FormatNotesAddress(const mdat* Record, int Index);
const char* AddressBuffer();

// What NotesTimeFromText builds.
enum NotesTimeKind : int { NOTES_TIME_DATE = 0, NOTES_TIME_TIME = 1, NOTES_TIME_DATETIME = 2 };

// A Notes time value through the client's own text parser, in local time
// and in the date order of the client's settings (month/day/year when they
// name none). With Utc the parts are taken from it (local time, daylight
// time added, its seconds kept) and the part arguments are not used. A text the client cannot
// parse gives the empty time value.
notes::TIMEDATE NotesTimeFromText(int Kind, const FILETIME* Utc, int Month, int Year, int Day, int Hour,
                                  int Minute);
// A Notes time value from parts (of Utc in UTC when given), zone 0, no
// daylight time; it always carries a date and a time.
notes::TIMEDATE NotesTimeFromParts(const FILETIME* Utc, int Month, int Year, int Day, int Hour, int Minute);
