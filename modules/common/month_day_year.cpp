/*
 * Parses a month/day/year text in one sscanf pass, refuses any trailing text, and widens two-digit
 * years through the window.
 */
#include "month_day_year.h"

#include <cctype>
#include <cstdio>

namespace {

// Two-digit years below this one are of the 2000s.
constexpr int kTwoDigitWindowStart = 30;

}  // namespace

bool ReadMonthDayYear(const char* text, int& month, int& day, int& year) {
    int yearAt = 0, used = 0;
    if (std::sscanf(text, "%d/%d/%n%d%n", &month, &day, &yearAt, &year, &used) != 3 || text[used] != '\0')
        return false;
    // Only exactly two year digits widen, so "84" gives 1984 and "05" gives 2005, while " 5" or
    // "+5" stay as read.
    if (used - yearAt == 2 && std::isdigit(static_cast<unsigned char>(text[yearAt])))
        year += year < kTwoDigitWindowStart ? 2000 : 1900;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1;
}
