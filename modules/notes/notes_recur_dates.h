// The occurrence dates of a repeating calendar record, as the writer lists
// them in a Notes calendar: the record's pattern expanded in the entry's
// zone (its wall-clock time of day kept across changes of the clock),
// within the end of the series and the limits of the settings, deleted
// occurrences left out and changed ones moved.
#pragma once

#include <string>
#include <vector>

#include "mdat.h"

// The zone a series repeats in: the record's zone when velcore knows it,
// else the process zone; Bias is its standard bias (local = UTC - Bias).
struct RepeatZone {
    std::string name;
    int bias = 0;
};
RepeatZone ResolveRepeatZone(const char* ZoneName);

// The limits of an expansion: at most MaxDays dates for the weekly and
// monthly patterns, YearlyCap for the yearly ones, none past MaxDate (null:
// no such limit).
struct RepeatLimits {
    int maxDays = 500;
    int yearlyCap = 10;
    FILETIME maxDate{};
};

// A time list holds at most this many dates: its 16-bit count and 8 bytes
// a date within one item of 64 kilobytes.
inline constexpr int kMaxListedDates = (0xFFFF - 4) / 8;

// The weekday number a monthly weekday pattern repeats on (0 Sunday .. 6):
// one day of the mask gives that day, every day, the working days and the
// weekend give Monday, another mask its lowest day; -1 for no day.
int MonthlyWeekdayNumber(int DaysOfWeek);

// Whether Date lies past Limit; never when Limit is null.
bool IsPastLimit(const FILETIME& Date, const FILETIME& Limit);

// The advance routines, in the zone's standard local time (the caller
// keeps the time of day across daylight saving). AdvanceMonthDay moves by
// Months onto Day clamped to the month's length (29 February in leap
// years); AdvanceMonthWeekday onto the N-th (5: the last) Weekday (0
// Sunday) of the month Months later; AdvanceYear onto the same month a
// year later, Day clamped (a 29 February falls on the 28th in common
// years); AdvanceYearWeekday onto the N-th (5: the last) day of the mask in
// the same month a year later.
FILETIME AdvanceMonthDay(const FILETIME& Date, int Months, int Day, const RepeatZone& Zone);
FILETIME AdvanceMonthWeekday(const FILETIME& Date, int Months, int N, int Weekday, const RepeatZone& Zone);
FILETIME AdvanceYear(const FILETIME& Date, int Day, const RepeatZone& Zone);
FILETIME AdvanceYearWeekday(const FILETIME& Date, int N, int Mask, const RepeatZone& Zone);

// What MatchBreakout answers.
enum : int { BREAKOUT_NONE = 0, BREAKOUT_CHANGED = 1, BREAKOUT_DELETED = 2 };
// The breakout of the occurrence that starts at Start: the first whose
// original start equals it decides; *Index gets a changed one's index.
int MatchBreakout(const mdat* Record, const FILETIME& Start, int* Index);

// The pattern's occurrences of the record.
struct RepeatExpansion {
    std::vector<FILETIME> starts, ends;  // deleted left out, changed moved
    int counted = 0;                     // occurrences of the pattern, deleted included
    bool custom = false;                 // dates of the changed breakouts only
};
// False when the record's pattern is none the writer lists (then nothing is
// filled). Limit is the end of the series (null: none), as the writer
// takes it from the record.
bool ExpandRepeatDates(const mdat* Record, const FILETIME& Limit, const RepeatLimits& Limits,
                       RepeatExpansion* Out);
