/*
 * Converts between calendar fields, automation dates and packed DOS date-times. Every path goes
 * through the day count from 1970: CivilToDate checks the fields and subtracts the day count of
 * 1899-12-30, and DateToCivil reverses that. The DOS functions unpack into CivilTime, so
 * CivilToDate's checks also reject bad DOS fields.
 */
#include <cmath>

#include "com/com_date.h"

namespace com {
namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years start in March, so the leap day falls at a year's end. Eras are 400-year cycles of
    // 146097 days. Tracing 1970-01-01 gives 719468 before the subtraction, so that date comes out
    // as 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* y, int* m, int* d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (*m <= 2));
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Negative, because the epoch lies before 1970. Each date is counted from this day.
const long long kEpochDays = DaysFromCivil(1899, 12, 30);

bool Valid(const CivilTime& t) {
    return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
           t.minute < 60 && t.second >= 0 && t.second < 60;
}

}  // namespace

bool CivilToDate(const CivilTime& t, DATE* date) {
    if (!Valid(t)) return false;
    long long days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) - kEpochDays;
    double fraction = (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0;
    // Before the epoch the whole part runs backwards and the time forwards.
    *date = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return true;
}

bool DateToCivil(DATE date, CivilTime* t) {
    if (std::isnan(date) || date < -657434.0 || date >= 2958466.0) return false;  // years 100 to 9999
    double whole = std::trunc(date);
    long long days = static_cast<long long>(whole);
    // The fraction's absolute value holds the time of day, matching the backwards encoding. A time
    // that rounds up to 86400 seconds carries over: 0.9999999 becomes day 1 at 00:00.
    long long seconds = std::llround(std::fabs(date - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    CivilFromDays(days + kEpochDays, &t->year, &t->month, &t->day);
    t->hour = static_cast<int>(seconds / 3600);
    t->minute = static_cast<int>(seconds / 60 % 60);
    t->second = static_cast<int>(seconds % 60);
    return true;
}

bool VariantTimeToDosDateTime(DATE date, std::uint16_t* dosDate, std::uint16_t* dosTime) {
    CivilTime t;
    // Anything outside the years the seven-bit DOS year field can hold is refused.
    if (!DateToCivil(date, &t) || t.year < 1980 || t.year > 2107) return false;
    *dosDate = static_cast<std::uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day);
    *dosTime = static_cast<std::uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
    return true;
}

bool DosDateTimeToVariantTime(std::uint16_t dosDate, std::uint16_t dosTime, DATE* date) {
    CivilTime t;
    t.year = (dosDate >> 9) + 1980;
    t.month = dosDate >> 5 & 15;
    t.day = dosDate & 31;
    t.hour = dosTime >> 11;
    t.minute = dosTime >> 5 & 63;
    // The two-second count is doubled. A stored 30 or 31 gives 60 or 62 seconds, which CivilToDate
    // refuses, as it does a month or day of 0.
    t.second = (dosTime & 31) * 2;
    return CivilToDate(t, date);
}

}  // namespace com
