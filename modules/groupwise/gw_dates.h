// GroupWise dates (automation dates in the local zone) as the record's UTC
// FILETIMEs, in the two-second steps of the DOS dates GroupWise keeps.
#pragma once

#include "com/com_date.h"
#include "com/com_variant.h"
#include "mdat.h"

// The UTC FILETIME of a local GroupWise date, in two-second steps (whole
// minutes when WholeMinutes) with the zone biases taken at Logon, in any year
// from 100 to 9999. False, with Out zero, for no date (0) or one outside
// those years.
bool GwDateToUtc(com::DATE Date, FILETIME* Out, bool WholeMinutes = false);

// A record date (UTC) as the client's local GroupWise date, with its local
// parts; dates in 1980 to 2107 in the two-second steps GroupWise keeps. False
// for no date or one outside years 100 to 9999.
bool ToGWDate(const FILETIME& Date, com::DATE* Out, com::CivilTime* Parts);

// The day a wall time (a FILETIME read with no zone) falls on, as the
// automation date of its midnight; 0 for no date.
com::DATE WallDayOf(const FILETIME& Wall);

// The day of a whole-day task's date (UTC) on the job's clock: the local
// date whose midnight lies nearest, so a date made as midnight or noon in a
// zone some hours off keeps its day (noon goes to its own day); as the
// automation date of that midnight, 0 for no date.
com::DATE NearestLocalDay(const FILETIME& Date);
