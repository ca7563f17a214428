// FILETIME arithmetic shared by the date, zone and recurrence services.
#pragma once

#include "mdat.h"

#include <cstdint>

namespace velcore_intl {

inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr int64_t kTicksPerDay = 1440 * kTicksPerMinute;
// Days from 1601-01-01 to 1970-01-01.
inline constexpr int64_t kDays1601To1970 = 134774;

inline int64_t TicksOf(const FILETIME& date) {
    return static_cast<int64_t>((static_cast<uint64_t>(date.dwHighDateTime) << 32) |
                                date.dwLowDateTime);
}

inline FILETIME FileTimeOf(int64_t ticks) {
    const uint64_t value = static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<uint32_t>(value & 0xFFFFFFFFu), static_cast<uint32_t>(value >> 32)};
}

// Milliseconds since 1970 (ICU's UDate) and back.
inline double MillisOfTicks(int64_t ticks) {
    return static_cast<double>(ticks / 10'000 - kDays1601To1970 * 86'400'000LL);
}
inline int64_t TicksOfMillis(double millis) {
    return (static_cast<int64_t>(millis) + kDays1601To1970 * 86'400'000LL) * 10'000;
}

struct CivilTime {
    int year, month, day, Hour, Minute, Second;
    int weekday;  // 0 Sunday
};

// Days since 1601-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilOfTicks(int64_t ticks);
int64_t TicksOfCivil(const CivilTime& time);
int DaysInMonth(int year, int month);

// The job's time offset applied by com_OffsetFileTime; set by the job's
// parameter handling.
void SetJobTimeOffset(int minutes);

}  // namespace velcore_intl
