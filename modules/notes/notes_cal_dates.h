// Dates of calendar entries and to-dos: Notes time values to FILETIMEs with
// the entry's own zone, the daylight-saving rule of a Notes zone text, and
// the client's bias the readers add at the end.
#pragma once

#include "mdat.h"
#include "notes/notes_types.h"

#include <string>
#include <vector>

inline constexpr int kMinutesPerDay = 1440;
inline constexpr long long kTicksPerMinute = 600000000LL;

// The days of a month (1-12) of a proleptic Gregorian year.
int DaysInMonth(int Year, int Month);
// The client's zone bias in minutes (local = UTC - bias), read at logon.
int ClientBias();
// Minutes of the FILETIME since 1601.
long long LocalMinutes(const FILETIME& Date);
// A time split into parts as a FILETIME: an hour of -1 (no time of day)
// gives 12:00, a minute of -1 gives minute and second 0. False for parts out
// of range (Out then zero).
bool PartsToFileTime(const notes::TIME& Parts, FILETIME* Out);
// A time value split in its own zone (OwnZone) or the process zone; a value
// without time of day gets hour and minute -1.
notes::TIME SplitTime(const notes::TIMEDATE& Time, bool OwnZone);
// The Week-th (1-4, 5 = last) Weekday (1 = Sunday .. 7) of the month at
// 02:00. False for arguments out of range.
bool NthWeekdayOfMonth(FILETIME* Out, int Year, int Month, int Week, int Weekday);
// Whether Date lies in the daylight-saving period that the zone text's
// "$DO=" and "$DL=" fields give; an empty text asks the process zone.
bool IsZoneRuleDST(const FILETIME& Date, int Year, const char* ZoneText);
// One time value of a date list with its own zone bits, in the client's
// standard time (ClientBias still to be added); *Daylight tells whether the
// zone rule put it in daylight saving.
void TimeDateToFileTime(const notes::TIMEDATE& Time, const char* ZoneText, bool* Daylight, FILETIME* Out);
// The combined item (DateTimeItem, e.g. "StartDateTime") or else the
// separate TimeItem and DateItem, converted like TimeDateToFileTime with
// "StartTimeZone" (or "EndTimeZone" for an item named "End..."). False when
// neither is there.
bool ReadZonedDate(notes::NOTEHANDLE Note, const char* TimeItem, const char* DateItem, const char* DateTimeItem,
                   FILETIME* Out, bool* Daylight);
// The entries of a date list item; false when the item is no date list.
bool ReadDateList(notes::NOTEHANDLE Note, const char* Item, std::vector<notes::TIMEDATE>* Dates);
// The zone text of an item ("StartTimeZone", "EndTimeZone"), up to 250.
std::string ZoneTextOf(notes::NOTEHANDLE Note, const char* Item);
// The zone name velcore's zone services know an entry's zone text by
// ("$ZN=Eastern": "Eastern Standard Time", "$ZN=UTC": "UTC"), else the
// client zone's display text.
std::string EntryZoneName(const std::string& ZoneText);
// The wall time of a UTC date in the named zone; the client's local time
// when the zone is unknown.
FILETIME WallTimeIn(const FILETIME& Utc, const std::string& ZoneName);
// A whole-day entry holds its days as its own zone's wall times, and the
// writers take whole days on the job's clock: its dates (UTC) move to the
// same wall times on the job's clock, so it keeps its days in any zone the
// job runs in.
void WholeDaysOntoJobClock(mdat* Record, const std::string& ZoneName);
// The same for one date of a whole day whose note names no zone: the wall
// time its value was written at, in the value's own zone, on the job's
// clock. False, Date unchanged, for a value without time of day.
bool WholeDayOntoJobClock(const notes::TIMEDATE& Value, FILETIME* Date);
// Whether A is earlier than B.
bool Before(const FILETIME& A, const FILETIME& B);
// The logon time (kept in local time) in UTC: entries before it are past.
FILETIME LogonUtc();
