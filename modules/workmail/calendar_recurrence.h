// The recurrence of a series as a CalendarItem carries it: the t:Recurrence
// element with its pattern and range, and the zone the server expands it in.
#pragma once

#include "mdat.h"

#include <string>

// The English names EWS gives days (from Sunday) and months.
inline constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
inline constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};

// The most occurrences a numbered range of the pattern is written with.
int OccurrenceCap(int RecurType);

// The day names of the weekday mask (bit 0 Sunday): "Weekday" for Monday to
// Friday, else the names from Sunday to Saturday separated by blanks.
std::string DaysOfWeekText(int Mask);

// t:Recurrence and the zone elements of the series, its pattern and range
// on the clock of its own zone (of the job for whole days), the zone the
// server is to expand it in. Values the server would refuse (an interval
// below 1, no weekday, no day or month, a count past the cap) are written as
// the series' start implies or capped, and logged. False, logged, for a
// zone the server cannot be given (the series cannot be written without
// moving its occurrences).
bool RecurrenceElements(const mdat* Record, std::string* Out);

// The number of occurrences a numbered range is written with.
int WrittenOccurrences(const mdat* Record);

// The zone elements of a whole-day event that does not repeat: the job's
// zone, whose midnights its start and end are. A server takes a whole
// day's times on the clock of the item's zone, UTC when the request names
// none, and moves times that are no midnights there to midnights: a day of
// a job east of UTC would take in the day before it. Empty, logged, when
// the server has no zone for the job's.
std::string WholeDayZoneElements(const mdat* Record);
