// EWS date texts (xs:dateTime in UTC) and FILETIME.
#pragma once

#include "filetime_ticks.h"
#include "mdat.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr uint64_t kTicksPerDay = 1440 * kTicksPerMinute;
// Seconds from 1601 to 1970.
inline constexpr int64_t kUnixEpochSeconds = 11644473600LL;

// "YYYY-MM-DDTHH:MM:SSZ" of the UTC date.
void FormatEwsDate(char* Out, size_t OutCap, const FILETIME& Date);

// Year-month-day, 'T' (or '-'), hour:minute and optional :seconds, taken as
// UTC; anything after the seconds is ignored. 1 when parsed, 0 when malformed.
int ParseEwsDate(const char* Text, FILETIME* Out);

#include <string>

// A record's birthday ("MM/DD/YYYY") as the EWS date of its day (midnight
// UTC); empty for a text that is no date.
std::string BirthdayToEws(const char* Birthday);
// An EWS birthday as the record keeps it ("MM/DD/YYYY"): the day whose
// midnight UTC lies nearest, so a birthday a client stored at its own
// midnight keeps its day; empty for a text that is no date.
std::string BirthdayFromEws(const std::string& Text);
