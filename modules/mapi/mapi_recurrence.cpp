/*
 * Converts between FILETIME values and the minute counts recurrence patterns use, and derives
 * month, weekday, midnight and whole-day spans from them. The conversions are truncating divisions
 * of ticks, so seconds and finer parts are lost.
 */
#include "mapi_recurrence.h"

#include "filetime_ticks.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <algorithm>
#include <limits>

namespace {

// Ticks in one day, used to drop the time of day.
constexpr uint64_t kTicksPerDay = kTicksPerMinute * kDayMinutes;
// Where each month after January begins in a non-leap year, in minutes.
constexpr uint32_t kMonthStarts[] = {44640, 84960, 129600, 172800, 217440, 260640,
                                     305280, 349920, 393120, 437760, 480960};

}  // namespace

uint32_t FileTimeToMinutes(const FILETIME& Date, bool RoundToDay) {
    const uint32_t minutes = static_cast<uint32_t>(FileTimeTicks(Date) / kTicksPerMinute);
    // Rounding drops the part of the day: 2000 minutes gives 2000 - 560 = 1440.
    return RoundToDay ? minutes - minutes % kDayMinutes : minutes;
}

FILETIME MinutesToFileTime(uint32_t Minutes) {
    const uint64_t ticks = static_cast<uint64_t>(Minutes) * kTicksPerMinute;
    return TicksToFileTime(ticks);
}

// Both no-end codes map to never. Every code other than by-date, unknown ones included, is taken
// as ending after a count.
int EndTypeFromPattern(uint32_t Code) {
    if (Code == PATTERN_END_NEVER || Code == PATTERN_END_NEVER_OLD) return RECUR_END_NEVER;
    return Code == PATTERN_END_BY_DATE ? RECUR_END_BY_DATE : RECUR_END_AFTER;
}

// Counts the month starts reached: 50000 minutes passes only 44640, giving 2.
int MonthFromMinutes(uint32_t Minutes) {
    int month = 1;
    for (uint32_t start : kMonthStarts)
        if (Minutes >= start) ++month;
    return month;
}

// 1601-01-01 was a Monday.
int WeekdayOfMinutes(uint32_t Minutes) { return static_cast<int>((Minutes / kDayMinutes + 1) % 7); }

void TruncateToMidnight(FILETIME* Date) {
    if (!Date) return;
    // Dividing by whole days and multiplying back drops the time of day. A null date is ignored.
    const uint64_t ticks = FileTimeTicks(*Date) / kTicksPerDay * kTicksPerDay;
    *Date = TicksToFileTime(ticks);
}

int MakeWholeDays(FILETIME* Start, FILETIME* End) {
    const WholeDaySpan span = WholeDaySpanOf(*Start, *End);
    // The end is the first day plus the span's day count. Two days give an end 2 × kTicksPerDay
    // later and a result of 2880 minutes, capped at INT32_MAX.
    const uint64_t end = FileTimeTicks(span.firstDay) + static_cast<uint64_t>(span.days) * kTicksPerDay;
    const FILETIME last = TicksToFileTime(end);
    com_LocalToTime(&span.firstDay, Start);
    com_LocalToTime(&last, End);
    return static_cast<int>(std::min<int64_t>(span.days * kDayMinutes, std::numeric_limits<int32_t>::max()));
}

// A strict order on originals; equal originals compare false both ways.
bool CompareBreakoutOrig(const mdat_breakout* First, const mdat_breakout* Second) {
    return FileTimeTicks(First->BoOrig) < FileTimeTicks(Second->BoOrig);
}
