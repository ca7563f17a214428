// The last occurrence of a series as its pattern gives it. Writers whose
// target keeps a series' end as a day (the day of its last occurrence) take
// it from here: an end given as an instant (an RRULE's UNTIL, 02:59 on a
// day whose occurrence is at 11:00) may fall on a pattern day before that
// day's occurrence, and its own day would add that occurrence.
#pragma once

#include "mdat.h"

// The start (UTC) of the last occurrence of the record's pattern, expanded
// as velcore expands it, on the clock of Zone (a zone name velcore knows;
// empty for the record's own). Changed and cancelled occurrences count at
// their pattern places, as a pattern's end counts them. A series ended by a
// date ends with the last start not after it, one ended by a count with its
// last counted start, one without end two years past now. The series' start
// when the pattern gives no occurrence.
FILETIME LastPatternStart(const mdat& Record, const char* Zone = "");
