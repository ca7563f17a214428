// The recurrence of a series as a CalendarItem carries it: the t:Recurrence
// element with its pattern and range, and the zone the server expands it in.
#pragma once

#include "mdat.h"

#include <string>

// The most occurrences a numbered range of the pattern is written with.
int OccurrenceCap(int RecurType);

// The day names of the weekday mask (bit 0 Sunday): "Weekday" for Monday to
// Friday, else the names from Sunday to Saturday separated by blanks.
std::string DaysOfWeekText(int Mask);

// t:Recurrence and the zone elements of the series. Values the server would
// refuse (an interval below 1, no weekday, no day or month, a count past the
// cap) are written as the series' start implies or capped, and logged.
std::string RecurrenceElements(const mdat* Record);

// The number of occurrences a numbered range is written with.
int WrittenOccurrences(const mdat* Record);
