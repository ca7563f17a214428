// The ends of a repeating entry's occurrences as its instance notes list
// them ("RepeatInstanceDates" beside "RepeatEndDates"): the parent lists
// the ends of the dates the series was made with, so an occurrence moved
// and given a length of its own has that length on its instance note only.
#pragma once

#include <string>

#include "mdat.h"

// Gives each changed occurrence of the record the end the instance notes of
// the series (universal id SeriesUnid, "ApptUNID") list for its start. The
// instance notes of the session database are read once, the first time a
// series asks.
void ReadInstanceEnds(mdat* Record, const std::string& SeriesUnid);
// Drops what was read (at the end of a calendar folder).
void ForgetInstanceEnds();
