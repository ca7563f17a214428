// Job settings written as text, as configurations and job files give them:
// whole decimal numbers and UTC dates.
#pragma once

#include "mdat.h"

#include <string_view>

// A whole decimal number within [low, high]; nothing else on the text.
bool ReadDecimal(std::string_view text, int low, int high, int& out);

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM[:SS]", UTC, years 1601 to 9999. The date
// never depends on the zone of the machine reading it.
bool ParseUtcDate(std::string_view text, FILETIME& out);

// The end of a date range: as ParseUtcDate, but a day alone takes in that
// whole day (its last tick), as "up to 2020-01-08" reads.
bool ParseUtcRangeEnd(std::string_view text, FILETIME& out);
