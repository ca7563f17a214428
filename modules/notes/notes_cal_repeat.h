// Repeating appointments of the meetings view: one record with the series'
// recurrence pattern, or a daily series whose occurrences breakouts move to
// the listed dates, or one record per listed occurrence where neither fits.
// Single appointments of the view go to the calendar entry reader.
#pragma once

#include "module.h"
#include "notes/notes_types.h"

#include <string>
#include <vector>

int ReadNotesCalRepeat(mdat* Record, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg,
                       StatusMsgProc StatusMsg);

// The earliest (First) or last (Last) date of a date list item in the
// client's standard time; false when the item is no date list.
bool FirstListDate(notes::NOTEHANDLE Note, const char* Item, FILETIME* Out);
bool LastListDate(notes::NOTEHANDLE Note, const char* Item, FILETIME* Out);
// Half the "$CSTrack" entries that begin "Response_Except".
int CountExceptionResponses(notes::NOTEHANDLE Note);

// The items of a series that choose its pattern, as read from the note.
struct RepeatRule {
    double repeatFor = 0;
    std::string unit, forUnit, weekends, interval, how, fromEnd;
    std::vector<std::string> adjust;
    int listed = 0;        // dates of "RepeatDates" (or "RepeatInstanceDates")
    int startWeekday = 0;  // 0 Sunday .. 6, of the repeat start
    int startDay = 0, startMonth = 0;
};

// Fills the record's pattern fields from the rule; false when the rule has
// no pattern form (or a value of it is out of range).
bool ApplyRepeatPattern(const RepeatRule& Rule, mdat* Record);
