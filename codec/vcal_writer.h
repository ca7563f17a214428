// The vCalendar/iCalendar writer: one calendar record as VEVENTs on
// gVCalFile, and the smaller operations other calendar writers share.
#pragma once

#include "mdat.h"

#include <cstddef>

// Writes the event, one further event per changed occurrence and, with
// gVCalWrapper, the VCALENDAR block around them with the event's VTIMEZONE.
// AttendeeIndex -1 writes every attendee, another value only the recipient at
// that index. The caller sets gVCalFile and gCalNotesBuf first. The record is
// left as it was. Returns 0.
int WriteVCalEvent(mdat* Record, const char* WorkDir, int AttendeeIndex);

// Writes a TEXT property value, escaped (backslash, semicolon, comma and line
// ends) and folded into lines that continue with a TAB; StartColumn is where
// the value starts on the first line. A fold never splits a UTF-8 character.
// An empty value writes a line end alone.
void WriteFoldedText(int StartColumn, const char* Value);

// One ATTACH property holding the file at Path in base64; a file that cannot
// be opened leaves the property without a value and is logged.
void WriteCalAttachment(const char* Path, const mdat_part* Part);

// The file at Path as text: at most OutCap - 1 bytes (32768 for the calendar
// writer), NUL-terminated; an empty text when it cannot be opened.
void ReadFileText(const char* Path, char* Out, size_t OutCap);

// Splits "name;address;status" in place at its first two semicolons. *Name and
// *Address point into Line; *Status is the third field's decimal value (0
// when absent). Returns the number of fields found (1 to 3).
int SplitAttendee(char* Line, char** Name, char** Address, int* Status);

// Converts a UTC date to local time (the process zone, daylight time
// included) in place and returns it.
FILETIME* ToLocalFileTime(FILETIME* Date);

// Copies Text and, unless gCalUtf8 is on, converts the copy from UTF-8 to
// CodePage (a code page that is 0 or unknown leaves it UTF-8).
void CopyUtf8Text(const char* Text, int CodePage, char* Out, size_t OutCap);
