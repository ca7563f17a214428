/*
 * Converts wall times to UTC and back for a zone given by biases and two yearly change rules, in
 * minutes since 1601-01-01. ChangeAt places a rule's change in one year, InDaylight compares a
 * wall time with both changes of its own year, and ToUtc and ToWall rest on InDaylight.
 */
#include "rule_zone.h"

#include <chrono>

namespace {

constexpr int64_t kMinutesPerDay = 1440;

using std::chrono::days;
using std::chrono::sys_days;

const sys_days kEpoch1601 = sys_days{std::chrono::year{1601} / std::chrono::January / 1};

int64_t MinutesOf(sys_days day) { return static_cast<int64_t>((day - kEpoch1601).count()) * kMinutesPerDay; }

bool Valid(const ZoneChange& c) {
    // Week may reach 31 because a change with a year uses it as the day of the month; month 0, a
    // zone without changes, fails here.
    return c.month >= 1 && c.month <= 12 && c.dayOfWeek >= 0 && c.dayOfWeek <= 6 && c.week >= 1 && c.week <= 31 &&
           c.hour >= 0 && c.hour < 24 && c.minute >= 0 && c.minute < 60;
}

}  // namespace

int YearOfMinutes(int64_t Minutes) {
    const sys_days day = kEpoch1601 + days{Minutes / kMinutesPerDay};
    return static_cast<int>(std::chrono::year_month_day{day}.year());
}

int64_t MinutesOfDate(int Year, int Month, int Day) {
    using namespace std::chrono;
    return MinutesOf(sys_days{year{Year} / month{static_cast<unsigned>(Month)} / day{static_cast<unsigned>(Day)}});
}

bool RuleZone::HasChanges() const { return Valid(standard) && Valid(daylight) && daylightBias != standardBias; }

int64_t RuleZone::ChangeAt(int Year, const ZoneChange& Change) const {
    using namespace std::chrono;
    if (!Valid(Change)) return -1;
    if (Change.year != 0) {
        if (Change.year != Year) return -1;
        const year_month_day date{year{Year}, month{static_cast<unsigned>(Change.month)},
                                  day{static_cast<unsigned>(Change.week)}};
        if (!date.ok()) return -1;
        return MinutesOf(sys_days{date}) + Change.hour * 60 + Change.minute;
    }
    if (Change.week > 5) return -1;
    const year_month first{year{Year}, month{static_cast<unsigned>(Change.month)}};
    const weekday wanted{static_cast<unsigned>(Change.dayOfWeek)};
    // This is the first wanted weekday on or after the 1st, because weekday subtraction wraps
    // modulo 7: March 2024 starts on a Friday, so Sunday gives March 3.
    sys_days date = sys_days{first / 1} + (wanted - weekday{sys_days{first / 1}});
    // Week 5 means the last: April 2024's fifth Sunday, May 5, falls past the month, and the loop
    // below steps it back to April 28.
    date += days{7 * (Change.week - 1)};
    while (date >= sys_days{first / last} + days{1}) date -= days{7};
    return MinutesOf(date) + Change.hour * 60 + Change.minute;
}

// Daylight time runs from the daylight change (on the standard clock) to
// the standard change (on the daylight clock); south of the equator that
// span wraps the turn of the year.
bool RuleZone::InDaylight(int64_t wallMinutes) const {
    if (!HasChanges()) return false;
    const int year = YearOfMinutes(wallMinutes);
    const int64_t toDaylight = ChangeAt(year, daylight), toStandard = ChangeAt(year, standard);
    if (toDaylight < 0 || toStandard < 0) return false;
    if (toDaylight < toStandard) return wallMinutes >= toDaylight && wallMinutes < toStandard;
    return wallMinutes >= toDaylight || wallMinutes < toStandard;
}

int64_t RuleZone::ToUtc(int64_t WallMinutes) const {
    const int64_t shift = standardBias - daylightBias;
    // With a shift of 60, a wall time in the skipped spring hour has its twin an hour earlier
    // before the change, so it takes standard time. In the repeated autumn hour both are daylight,
    // so the first reading wins.
    const bool inDaylight = InDaylight(WallMinutes) && InDaylight(WallMinutes - shift);
    return WallMinutes + bias + (inDaylight ? daylightBias : standardBias);
}

int64_t RuleZone::ToWall(int64_t UtcMinutes) const {
    const int64_t inDaylight = UtcMinutes - bias - daylightBias;
    // Tries the daylight reading first and keeps it only when ToUtc maps it back to the same
    // instant.
    return ToUtc(inDaylight) == UtcMinutes ? inDaylight : UtcMinutes - bias - standardBias;
}
