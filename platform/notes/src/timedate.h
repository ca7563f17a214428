// The TIMEDATE layout: Julian days, hundredths and zone bits.
#pragma once

#include <cstdint>

#include "notes/notes_types.h"

namespace notes {

constexpr std::int64_t kJulianDayOfUnixEpoch = 2440588;  // 1970-01-01

std::int64_t JulianDay(int year, int month, int day);
void CivilDate(std::int64_t julianDay, int* year, int* month, int* day);

// Zone bits for an offset of minutes east of UTC (quarter hours) and a
// daylight flag, and back.
DWORD ZoneBits(int minutesEast, bool dst);
int ZoneMinutes(DWORD second);
bool ZoneDst(DWORD second);

// A UTC instant as a TIMEDATE carrying the given zone bits.
TIMEDATE FromUnixMillis(std::int64_t millis, int minutesEast, bool dst);
std::int64_t ToUnixMillis(const TIMEDATE& t);

// The empty time value that `time reset` gives.
constexpr TIMEDATE kEmptyTime{{0, 0}};
inline bool IsEmptyTime(const TIMEDATE& t) { return t.Innards[0] == 0 && t.Innards[1] == 0; }

}  // namespace notes
