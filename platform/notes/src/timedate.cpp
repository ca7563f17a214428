/*
 * Converts between calendar dates and Julian day numbers, and between Unix milliseconds and the
 * two-word TIMEDATE. The first word holds hundredths since midnight UTC. The second holds the
 * Julian day in its low 24 bits, zone hours in bits 24-27, quarter hours in bits 28-29, a west
 * flag in bit 30 and a daylight flag in bit 31. Both conversions pass through the Unix epoch at
 * Julian day 2440588.
 */
#include "timedate.h"

namespace notes {

// Days from civil (proleptic Gregorian), after H. Hinnant's algorithm.
std::int64_t JulianDay(int year, int month, int day) {
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    // The era is rounded toward minus infinity, so years before 0 land in the right 400-year
    // cycle.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    // Months count from March as 0, so the leap day falls at the end of the counted year.
    std::int64_t mp = (month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + kJulianDayOfUnixEpoch;
}

void CivilDate(std::int64_t julianDay, int* year, int* month, int* day) {
    std::int64_t z = julianDay - kJulianDayOfUnixEpoch + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

DWORD ZoneBits(int minutesEast, bool dst) {
    int magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
    // Offsets are stored as whole hours plus whole quarter hours, so 330 minutes becomes 5 hours
    // and 2 quarters; leftover minutes are dropped.
    DWORD hours = static_cast<DWORD>(magnitude / 60) & 0xF;
    DWORD quarters = static_cast<DWORD>((magnitude % 60) / 15) & 0x3;
    DWORD bits = hours << 24 | quarters << 28;
    if (minutesEast < 0) bits |= 1u << 30;
    if (dst) bits |= 1u << 31;
    return bits;
}

int ZoneMinutes(DWORD second) {
    int minutes = static_cast<int>((second >> 24) & 0xF) * 60 + static_cast<int>((second >> 28) & 0x3) * 15;
    return (second & (1u << 30)) ? -minutes : minutes;
}

bool ZoneDst(DWORD second) { return (second & (1u << 31)) != 0; }

TIMEDATE FromUnixMillis(std::int64_t millis, int minutesEast, bool dst) {
    constexpr std::int64_t kDayMs = 86400000;
    // Floor division puts an instant before 1970 in the previous day with a positive time of day:
    // -1 ms is day -1 at 86399999 ms.
    std::int64_t days = millis >= 0 ? millis / kDayMs : -((-millis + kDayMs - 1) / kDayMs);
    std::int64_t inDay = millis - days * kDayMs;
    TIMEDATE t;
    // Milliseconds are truncated to hundredths.
    t.Innards[0] = static_cast<DWORD>(inDay / 10);
    t.Innards[1] = (static_cast<DWORD>(days + kJulianDayOfUnixEpoch) & 0xFFFFFF) | ZoneBits(minutesEast, dst);
    return t;
}

std::int64_t ToUnixMillis(const TIMEDATE& t) {
    std::int64_t days = static_cast<std::int64_t>(t.Innards[1] & 0xFFFFFF) - kJulianDayOfUnixEpoch;
    return days * 86400000 + static_cast<std::int64_t>(t.Innards[0]) * 10;
}

}  // namespace notes
