// Automation dates and DOS dates.
//
// An automation date counts days from 1899-12-30 00:00, in local wall-clock
// time with no zone; the fraction is the time of day. Before that day the
// whole part counts backwards while the fraction still counts the time
// forwards (-1.25 is 1899-12-29 06:00).
//
// A DOS date packs year - 1980 (bits 9-15), month (5-8) and day (0-4); a DOS
// time packs hour (11-15), minute (5-10) and seconds / 2 (0-4), so it keeps
// two-second steps and years 1980 to 2107 only.
#pragma once

#include <cstdint>

#include "com_variant.h"

namespace com {

struct CivilTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// False for a date outside years 1 to 9999 or with fields out of range.
bool CivilToDate(const CivilTime& t, DATE* date);
// To the nearest second; false outside years 100 to 9999 or for NaN.
bool DateToCivil(DATE date, CivilTime* t);

// False outside 1980-01-01 to 2107-12-31. Seconds are cut to the two-second
// step below (10:15:31 becomes 10:15:30).
bool VariantTimeToDosDateTime(DATE date, std::uint16_t* dosDate, std::uint16_t* dosTime);
// False for fields out of range (a month of 0, an hour of 24, a day past the
// month's end).
bool DosDateTimeToVariantTime(std::uint16_t dosDate, std::uint16_t dosTime, DATE* date);

}  // namespace com
