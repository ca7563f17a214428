// The module's own iCalendar writer of API calendar mode: one calendar
// record as a VCALENDAR with its VTIMEZONE, one VEVENT and one more per
// changed occurrence (its RECURRENCE-ID the original start), texts in the
// Notes character set, written to the codec's gVCalFile.
#pragma once

#include <cstddef>
#include <string>

#include "mdat.h"

// Writes the entry with all its attendees. Changes the record as the
// calendar text asks: title cut at its first line break, attendee addresses
// lower-cased, the organizer's address copied into OnBehalfOf, breakouts 0.
// Returns 0.
int WriteNotesVCal(mdat* Record, const char* WorkDir);

// The calendar UID the record's source gave it: its MessageId (where a
// calendar file keeps its UID, a Notes entry its ApptUNID), else its UNID;
// empty when it has neither. Control characters are left out.
std::string SourceCalendarUid(const mdat& Record);

// Copies Text into Out (Limit + 1 bytes) and converts the copy to the Notes
// character set within Limit bytes.
void ConvertCalText(const char* Text, size_t Limit, char* Out);

// A TEXT value escaped as iCalendar asks (backslash, ';', ',' and line ends,
// a CR LF pair as one), so that no value starts a property of its own.
std::string EscapeCalText(const char* Text);
// A parameter value (CN) in double quotes, without the quotes and line ends
// that would end it early.
std::string QuoteCalParam(const char* Text);
