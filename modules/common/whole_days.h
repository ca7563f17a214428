// The days a whole-day entry covers on the job's clock, as every writer
// takes them (docs/reliability.md): the first is the local date of the
// start, their number the wall time from start to end rounded up to whole
// days, at least one. Up to an hour past whole days adds none: a daylight
// change between the zone the dates were made in and the job's moves an
// end by that much.
#pragma once

#include "mdat.h"

#include <cstdint>

struct WholeDaySpan {
    FILETIME firstDay{};  // local midnight of the first day, as wall time (no zone)
    int64_t days = 1;
};

WholeDaySpan WholeDaySpanOf(const FILETIME& Start, const FILETIME& End);

// Whether the record is a whole-day entry: marked all-day, or an all-day or
// anniversary appointment.
inline bool IsWholeDay(const mdat& Record) {
    return Record.AllDay || Record.ApptType == APPT_ALLDAY || Record.ApptType == APPT_ANNIVERSARY;
}

// Whether wall times (minutes since 1601 on one clock) span whole days: from
// a midnight, for at least a day, within the daylight grace of an hour.
bool IsWholeDaysOfWall(int64_t FromMinutes, int64_t ToMinutes);

// Whether a changed occurrence of a whole-day series keeps whole days on the
// job's clock: from a midnight for whole days, within the daylight grace of
// an hour. One moved to a time of day (14:00 to 15:30) is a timed occurrence,
// which a target keeps timed where it can.
bool IsWholeDayOccurrence(const mdat_breakout& Breakout);
