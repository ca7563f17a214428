// EWS date texts (xs:dateTime in UTC) and FILETIME.
#pragma once

#include "mdat.h"

#include <cstddef>

// "YYYY-MM-DDTHH:MM:SSZ" of the UTC date.
void FormatEwsDate(char* Out, size_t OutCap, const FILETIME& Date);

// Year-month-day, 'T' (or '-'), hour:minute and optional :seconds, taken as
// UTC; anything after the seconds is ignored. 1 when parsed, 0 when malformed.
int ParseEwsDate(const char* Text, FILETIME* Out);
