// FILETIME as one number of 100-nanosecond ticks since 1 January 1601 (UTC).
#pragma once

#include "mdat.h"

#include <cstdint>

inline uint64_t FileTimeTicks(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME TicksToFileTime(uint64_t ticks) {
    return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

// A date in the calendar year 1601 counts as no date: its ticks stay below
// one year's worth.
inline constexpr uint64_t kTicksPerSecond = 10'000'000;
inline constexpr uint64_t kTicksIn1601 = 365ULL * 86400 * kTicksPerSecond;

inline bool FileTimeIsNull(const FILETIME& ft) { return FileTimeTicks(ft) < kTicksIn1601; }

inline bool operator==(const FILETIME& a, const FILETIME& b) { return FileTimeTicks(a) == FileTimeTicks(b); }
