// The vCalendar/iCalendar writer: one calendar record as VEVENTs on
// gVCalFile, and the smaller operations other calendar writers share.
#pragma once

#include "mdat.h"

#include <cstddef>

// Writes the event, one further event per changed occurrence and, with
// gVCalWrapper, the VCALENDAR block around them with the event's VTIMEZONE.
// attendeeIndex -1 writes every attendee, another value only the recipient at
// that index. The caller sets gVCalFile and gCalNotesBuf first. The record is
// left as it was. Returns 0.
int WriteVCalEvent(mdat* record, const char* WorkDir, int attendeeIndex);

// Writes a TEXT property value, escaped (backslash, semicolon, comma and line
// ends) and folded into lines that continue with a TAB; startColumn is where
// the value starts on the first line. A fold never splits a UTF-8 character.
// An empty value writes a line end alone.
void WriteFoldedText(int startColumn, const char* value);
// A CATEGORIES property of the record's categories (separated by
// semicolons): each value trimmed and escaped, the values separated by
// commas, empty ones left out; nothing when none is left.
void WriteCalCategories(const char* categories);

// One ATTACH property holding the file at path in base64; a file that cannot
// be opened leaves the property without a value and is logged.
void WriteCalAttachment(const char* path, const mdat_part* part);

// The file at path as text: at most outCap - 1 bytes (32768 for the calendar
// writer), NUL-terminated; an empty text when it cannot be opened.
void ReadFileText(const char* path, char* out, size_t outCap);

// Splits "name;address;status" in place at its first two semicolons. *name and
// *address point into line; *status is the third field's decimal value (0
// when absent). Returns the number of fields found (1 to 3).
int SplitAttendee(char* line, char** name, char** address, int* status);

// Converts a UTC date to local time (the process zone, daylight time
// included) in place and returns it.
FILETIME* ToLocalFileTime(FILETIME* date);

// Copies text and, unless gCalUtf8 is on, converts the copy from UTF-8 to
// codePage (a code page that is 0 or unknown leaves it UTF-8).
void CopyUtf8Text(const char* text, int codePage, char* out, size_t outCap);
