// Repeating calendar records under /D127, written the way a Notes calendar
// keeps a series: a parent note with the repeat rule and the occurrence
// dates as time lists, and one instance note carrying the same dates
// (timed entries) or one note per occurrence (all-day entries).
#pragma once

#include <string>
#include <vector>

#include "mdat.h"
#include "notes/notes_types.h"
#include "notes_recur_dates.h"

// WriteRecurringCal's answer for a pattern it lists no dates of (a monthly
// weekday pattern without a weekday, a series of no occurrence): nothing
// is written and the caller writes the record as a single entry.
inline constexpr int RECUR_NOT_LISTED = -1;

// Writes the series; 0 once all its notes are stored, RECUR_NOT_LISTED, or
// a code of the calendar writer (then none of its notes stays). The item's
// key (notes_entry_keys.h) marks the note stored last.
int WriteRecurringCal(mdat* Record, const char* WorkDir);

// The occurrences of the record's pattern the writer lists, within the end
// of its series and the limits of the settings; false (nothing filled) when
// it lists none. A series without end takes the /D196 count.
bool ListSeriesDates(mdat* Record, RepeatExpansion* Out);
// The occurrence dates as a repeating to-do or series keeps them:
// "RepeatInstanceDates" and "RepeatDates" (the starts), "RepeatEndDates".
void SetRepeatDateItems(notes::NOTEHANDLE Note, const RepeatExpansion& Dates);

// One note per date of the parent's "RepeatDates"; their universal ids go
// to Ids and their note ids to Saved. False when a note could not be
// created or stored (logged).
bool CreateAllDayRecurring(mdat* Record, notes::NOTEHANDLE Parent, const char* WorkDir, const std::string& ParentUnid,
                           std::vector<std::string>* Ids, std::vector<notes::NOTEID>* Saved);
