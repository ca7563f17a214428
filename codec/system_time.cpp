/*
 * Converts between FILETIME's 100-nanosecond tick count and time_t seconds by shifting the epoch
 * and scaling by ten million. It also fills a SYSTEMTIME from a struct tm, or from a FILETIME
 * through gmtime_r, so FileTimeToSystemTime gives UTC fields. Milliseconds come from the ticks
 * themselves, because time_t keeps whole seconds only.
 */
#include "system_time.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and FILETIME ticks per second.
constexpr int64_t kEpochDelta = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

int64_t TicksOf(const FILETIME& Date) {
    return static_cast<int64_t>((static_cast<uint64_t>(Date.dwHighDateTime) << 32) |
                                Date.dwLowDateTime);
}

}  // namespace

time_t FileTimeToUnixTime(const FILETIME& Date) {
    // Integer division drops the sub-second ticks before the epoch shift. For example,
    // 116444736000000000 ticks give 11644473600 seconds, and subtracting the delta leaves 0.
    return static_cast<time_t>(TicksOf(Date) / kTicksPerSecond - kEpochDelta);
}

FILETIME UnixTimeToFileTime(time_t Seconds) {
    const uint64_t Ticks = static_cast<uint64_t>((static_cast<int64_t>(Seconds) + kEpochDelta) *
                                                 kTicksPerSecond);
    return FILETIME{static_cast<uint32_t>(Ticks & 0xFFFFFFFFu), static_cast<uint32_t>(Ticks >> 32)};
}

SYSTEMTIME TmToSystemTime(const struct tm& Fields) {
    SYSTEMTIME Out{};
    Out.wYear = static_cast<uint16_t>(Fields.tm_year + 1900);
    Out.wMonth = static_cast<uint16_t>(Fields.tm_mon + 1);
    Out.wDayOfWeek = static_cast<uint16_t>(Fields.tm_wday);
    Out.wDay = static_cast<uint16_t>(Fields.tm_mday);
    Out.wHour = static_cast<uint16_t>(Fields.tm_hour);
    Out.wMinute = static_cast<uint16_t>(Fields.tm_min);
    Out.wSecond = static_cast<uint16_t>(Fields.tm_sec);
    return Out;
}

SYSTEMTIME FileTimeToSystemTime(const FILETIME& Date) {
    const time_t Seconds = FileTimeToUnixTime(Date);
    struct tm Fields {};
    gmtime_r(&Seconds, &Fields);
    SYSTEMTIME Out = TmToSystemTime(Fields);
    // Ticks / 10000 gives milliseconds, and % 1000 keeps only those within the current second.
    Out.wMilliseconds = static_cast<uint16_t>(TicksOf(Date) / 10000 % 1000);
    return Out;
}
