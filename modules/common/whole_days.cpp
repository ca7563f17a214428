/*
 * Works out whole-day spans on the job's clock: times go through com_TimeToLocal and are counted
 * in minutes, and a grace of 60 minutes absorbs a daylight shift.
 */
#include "whole_days.h"

#include "filetime_ticks.h"
#include "velcore_intl.h"

#include <algorithm>

namespace {

// FILETIME ticks are 100 ns, so a minute is 600,000,000 of them.
constexpr uint64_t kTicksPerMinute = 600000000ULL;
constexpr int64_t kDayMinutes = 1440;
constexpr uint64_t kTicksPerDay = kTicksPerMinute * kDayMinutes;
constexpr int64_t kDaylightGraceMinutes = 60;

}  // namespace

WholeDaySpan WholeDaySpanOf(const FILETIME& Start, const FILETIME& End) {
    FILETIME first{}, last{};
    com_TimeToLocal(&Start, &first);
    com_TimeToLocal(&End, &last);
    const uint64_t from = FileTimeTicks(first), to = FileTimeTicks(last);
    const int64_t wall = to > from ? static_cast<int64_t>((to - from) / kTicksPerMinute) : 0;
    WholeDaySpan span;
    // Rounds up after taking off the grace: 25 h (1500 minutes) gives (1500 + 1379) / 1440 = 1
    // day, 1501 minutes gives 2, and a zero span gives 0, which is raised to 1.
    span.days = std::max<int64_t>(1, (wall + kDayMinutes - 1 - kDaylightGraceMinutes) / kDayMinutes);
    span.firstDay = TicksToFileTime(from / kTicksPerDay * kTicksPerDay);
    return span;
}

bool IsWholeDaysOfWall(int64_t FromMinutes, int64_t ToMinutes) {
    const auto nearWholeDays = [](int64_t minutes) {
        // Adding a day before the second modulo keeps the offset in 0 to 1439 for negative
        // minutes.
        const int64_t off = (minutes % kDayMinutes + kDayMinutes) % kDayMinutes;
        return off <= kDaylightGraceMinutes || off >= kDayMinutes - kDaylightGraceMinutes;
    };
    return ToMinutes - FromMinutes >= kDayMinutes - kDaylightGraceMinutes && nearWholeDays(FromMinutes) &&
           nearWholeDays(ToMinutes - FromMinutes);
}

bool IsWholeDayOccurrence(const mdat_breakout& Breakout) {
    FILETIME first{}, last{};
    com_TimeToLocal(&Breakout.BoStart, &first);
    com_TimeToLocal(&Breakout.BoEnd, &last);
    return IsWholeDaysOfWall(static_cast<int64_t>(FileTimeTicks(first) / kTicksPerMinute),
                             static_cast<int64_t>(FileTimeTicks(last) / kTicksPerMinute));
}
