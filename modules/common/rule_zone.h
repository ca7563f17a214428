// A zone as Windows and calendar files describe one: a standard offset and,
// where it has daylight time, the two yearly changes of its clock. Wall
// times and UTC are counted in minutes since 1601-01-01. Nothing here looks
// at the machine's zone: an item's own zone gives the same instants
// wherever a migration runs.
#pragma once

#include <cstdint>

// One yearly change: Month 1-12 (0 for none), Week 1-5 (5 the last) of
// DayOfWeek (0 Sunday), at Hour:Minute of the clock in force before it. A
// nonzero Year makes Week the day of the month of that one year.
struct ZoneChange {
    int year = 0, month = 0, dayOfWeek = 0, week = 0, hour = 0, minute = 0;
};

// The calendar year of a count of minutes since 1601.
int YearOfMinutes(int64_t Minutes);
// Minutes since 1601 of midnight of a civil date.
int64_t MinutesOfDate(int Year, int Month, int Day);

struct RuleZone {
    // UTC = wall time + bias + standardBias (or daylightBias in daylight time).
    int bias = 0, standardBias = 0, daylightBias = 0;
    ZoneChange standard, daylight;

    // Whether the zone changes its clock at all.
    bool HasChanges() const;
    // The wall time of a change in Year; -1 when it has none then.
    int64_t ChangeAt(int Year, const ZoneChange& Change) const;
    // Wall time to UTC, and back. A wall time a spring-forward change skips
    // is read with the offset before it; one an autumn change repeats is
    // its first.
    int64_t ToUtc(int64_t WallMinutes) const;
    int64_t ToWall(int64_t UtcMinutes) const;

private:
    bool InDaylight(int64_t wallMinutes) const;
};
