// Calendar fields of a FILETIME, shaped like the SYSTEMTIME that the codec's
// callers hand around, and the conversions to and from the C library's time.
#pragma once

#include "mdat.h"

#include <cstdint>
#include <ctime>

struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;      // 1..12
    uint16_t wDayOfWeek;  // 0 Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

time_t FileTimeToUnixTime(const FILETIME& Date);
FILETIME UnixTimeToFileTime(time_t Seconds);

// The fields of the broken-down time, as they stand (no zone applied).
SYSTEMTIME TmToSystemTime(const struct tm& Fields);
SYSTEMTIME FileTimeToSystemTime(const FILETIME& Date);
