// The client's calendar interface: a calendar entry of a mail database made
// from the iCalendar text of one event. The entry gets the note layout the
// mail design's calendar views show, its times in the zone of its start's
// TZID (that zone's rules in "StartTimeZone" and "EndTimeZone"), its
// PRIORITY as "Importance", its CLASS as "OrgConfidential" or
// "$PublicAccess", its alarm as "$Alarm" and "$AlarmOffset" (minutes from
// the start, negative before it): an "Appointment" note for a single
// event, or a repeating parent ($CSFlags "c", its pattern, "RepeatDates"
// and "RepeatEndDates" of every occurrence the rule gives, and
// "RepeatInstanceDates" of those left: EXDATEs out, an occurrence that a
// VEVENT with its RECURRENCE-ID changed at that event's start) with one
// instance note ($CSFlags "i", the start and end of each occurrence left)
// for a repeating one. A rule with a COUNT ends after that count
// ("RepeatHow" "F") where "RepeatFor" can give it, else on its last date.
#pragma once

#include "notes/notes_status.h"
#include "notes/notes_types.h"

namespace notes {

// Called with each note of the entry before it is stored, so that the
// caller's own items are saved with it; a status other than NOERROR stops
// the creation with that status.
using CALNOTEPROC = STATUS (*)(void* context, NOTEHANDLE note);

// A repeating entry lists at most this many occurrences; a longer series is
// cut there.
constexpr DWORD CAL_MAX_OCCURRENCES = 4000;

// How long a series of Count occurrences lasts, as a repeating entry's
// "RepeatFor" gives it: in units of its "RepeatForUnit" ("D", "W", "M" or
// "Y", answered in *forUnit), each unit Interval steps of the pattern of
// RepeatUnit ("D", "W", "MD", "MP", "YD"), a weekly one DaysPerWeek
// occurrences a step. False when the count is no whole number of steps (a
// weekly series on several days that ends within a week) or the unit is
// none of those.
bool RepeatForSpan(const char* repeatUnit, int interval, int daysPerWeek, int count, int* span, const char** forUnit);

// Creates the entry the text (LMBCS, a VCALENDAR with one VEVENT and its
// VTIMEZONE) describes. ERR_CALENDAR_TEXT when the text holds no event with
// a start; a failure of a note call answers that call's status and leaves
// nothing of the entry stored. *entry gets the note id of the single entry
// or of the repeating parent; *cut is set when the series was cut.
STATUS CalCreateEntry(DBHANDLE db, const char* text, CALNOTEPROC stamp, void* context, NOTEID* entry, bool* cut);

}  // namespace notes
