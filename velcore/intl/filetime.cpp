/*
 * Converts between FILETIME ticks (100 ns units since 1601-01-01) and proleptic Gregorian civil
 * dates, then builds, shifts, compares and tests FILETIMEs for the com_ entry points. Civil
 * conversion goes through DaysFromCivil and CivilOfTicks, while zone questions go to
 * ProcessZoneOffsets. SetJobTimeOffset must run before com_OffsetFileTime for that call to shift
 * anything.
 */
#include "filetime.h"

#include "velcore_intl.h"
#include "zones.h"

namespace velcore_intl {

namespace {

// Minutes added by com_OffsetFileTime; zero until SetJobTimeOffset stores a value.
int gJobTimeOffset = 0;

// The last valid FILETIME year, as Windows counts.
constexpr int kLastYear = 30827;

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) {
    // Days from 0000-03-01, counted in 400-year eras (Howard Hinnant's method).
    const int64_t y = year - (month <= 2 ? 1 : 0);
    // Floors toward negative infinity, so years before 0 fall in the era below rather than era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    // Counts from March, so a leap day falls at the end of the year. Example: 1970-01-01 gives y
    // 1969, era 4, dayOfEra 135080, and from1970 0.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t from1970 = era * 146097 + dayOfEra - 719468;
    return from1970 + kDays1601To1970;
}

CivilTime CivilOfTicks(int64_t ticks) {
    int64_t days = ticks / kTicksPerDay;
    int64_t rest = ticks % kTicksPerDay;
    // Negative ticks would leave a negative remainder, so the remainder moves into the previous
    // day to keep the time of day in 0..kTicksPerDay.
    if (rest < 0) {
        rest += kTicksPerDay;
        --days;
    }
    CivilTime time{};
    // 1601-01-01 was a Monday.
    time.weekday = static_cast<int>(((days % 7) + 7 + 1) % 7);
    const int64_t z = days - kDays1601To1970 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthPart = (5 * dayOfYear + 2) / 153;
    time.day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
    time.month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
    // January and February end the March-based year, so they belong to the next calendar year.
    time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
    // Ticks below a whole second are dropped.
    const int64_t seconds = rest / kTicksPerSecond;
    time.Hour = static_cast<int>(seconds / 3600);
    time.Minute = static_cast<int>(seconds / 60 % 60);
    time.Second = static_cast<int>(seconds % 60);
    return time;
}

int64_t TicksOfCivil(const CivilTime& time) {
    return DaysFromCivil(time.year, time.month, time.day) * kTicksPerDay +
           (time.Hour * 3600LL + time.Minute * 60 + time.Second) * kTicksPerSecond;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

void SetJobTimeOffset(int minutes) { gJobTimeOffset = minutes; }

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Create_FileTime(int month, int day, int year, int hour, int minute, int second,
                        FILETIME* out) {
    if (!out) return 0;
    *out = FILETIME{0, 0};
    // A second of 60 is accepted and carries into the next minute through the tick sum. Any
    // failure leaves out as the zero FILETIME.
    if (year < 1601 || year > kLastYear || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 60)
        return 0;
    *out = FileTimeOf(TicksOfCivil(CivilTime{year, month, day, hour, minute, second, 0}));
    return 1;
}

void com_OffsetFileTimeVal(FILETIME* date, int minutes) {
    if (date) *date = FileTimeOf(TicksOf(*date) + minutes * kTicksPerMinute);
}

void com_OffsetFileTime(FILETIME* date) { com_OffsetFileTimeVal(date, gJobTimeOffset); }

int com_DateIsNull(const FILETIME* date) {
    if (!date) return 1;
    const int64_t ticks = TicksOf(*date);
    // Any instant in the year 1601 counts as null, not only zero ticks.
    return ticks <= 0 || CivilOfTicks(ticks).year == 1601;
}

void com_FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return;
    const ZoneOffsets offsets = ProcessZoneOffsets(TicksOf(*utc));
    *local = FileTimeOf(TicksOf(*utc) + offsets.standardMinutes * kTicksPerMinute);
}

int com_FTDifference(const FILETIME* first, const FILETIME* second) {
    if (!first || !second) return 0;
    // Positive when second is later; partial minutes truncate toward zero.
    return static_cast<int>((TicksOf(*second) - TicksOf(*first)) / kTicksPerMinute);
}

int com_DateIsDST(const FILETIME* date, int* standardOffset) {
    if (!date) return 0;
    const ZoneOffsets offsets = ProcessZoneOffsets(TicksOf(*date));
    if (standardOffset) *standardOffset = offsets.standardMinutes;
    // Answers 1 when the zone has daylight minutes in force at that instant.
    return offsets.daylightMinutes != 0;
}
