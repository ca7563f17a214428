#include "mapi_recurrence.h"

#include "velcore_intl.h"

namespace {

constexpr uint64_t kTicksPerMinute = 600000000ULL;
constexpr uint32_t kDayMinutes = 1440;
// Where each month after January begins in a non-leap year, in minutes.
constexpr uint32_t kMonthStarts[] = {44640, 84960, 129600, 172800, 217440, 260640,
                                     305280, 349920, 393120, 437760, 480960};

uint64_t TicksOf(const FILETIME& Date) {
    return (static_cast<uint64_t>(Date.dwHighDateTime) << 32) | Date.dwLowDateTime;
}

}  // namespace

uint32_t FileTimeToMinutes(const FILETIME& Date, bool RoundToDay) {
    const uint32_t minutes = static_cast<uint32_t>(TicksOf(Date) / kTicksPerMinute);
    return RoundToDay ? minutes - minutes % kDayMinutes : minutes;
}

FILETIME MinutesToFileTime(uint32_t Minutes) {
    const uint64_t ticks = static_cast<uint64_t>(Minutes) * kTicksPerMinute;
    return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

int EndTypeFromPattern(uint32_t Code) {
    if (Code == PATTERN_END_NEVER || Code == PATTERN_END_NEVER_OLD) return RECUR_END_NEVER;
    return Code == PATTERN_END_BY_DATE ? RECUR_END_BY_DATE : RECUR_END_AFTER;
}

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
    constexpr uint64_t kTicksPerDay = kTicksPerMinute * kDayMinutes;
    const uint64_t ticks = TicksOf(*Date) / kTicksPerDay * kTicksPerDay;
    *Date = FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

void LocalMidnight(FILETIME* Date) {
    if (!Date) return;
    FILETIME local{};
    com_FileTimeToLocalFileTime(Date, &local);
    if (com_DateIsDST(Date, nullptr)) com_OffsetFileTimeVal(&local, 60);
    TruncateToMidnight(&local);
    com_OffsetFileTime(&local);
    *Date = local;
}

bool CompareBreakoutOrig(const mdat_breakout* First, const mdat_breakout* Second) {
    return TicksOf(First->BoOrig) < TicksOf(Second->BoOrig);
}
