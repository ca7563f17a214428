// Repeat rules of calendar files into the record's recurrence fields, and the
// all-day detection of the /ZELT dialect.
#pragma once

#include "mdat.h"
#include "vcs_dates.h"
#include "vcs_settings.h"

inline constexpr int kMinutesPerDay = 1440;

// Moves a date by whole minutes (back for a negative count).
void AddMinutes(FILETIME& Date, long long Minutes);

// An iCalendar RRULE value ("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=5"). The record's
// start (in its zone) supplies what the rule leaves out.
void VcsDecodeRRule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                    const VcsZoneState& Zones);
// A vCalendar 1.0 rule ("W2 MO WE 20241231T000000Z", "MP1 1+ MO #5").
void VcsDecodeVcs10Rule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                        const VcsZoneState* Zones = nullptr);
// Either kind: a rule holding "FREQ" is an iCalendar rule.
void VcsDecodeRule(const char* Rule, mdat& Record, const VcsSettings& Settings,
                   const VcsZoneState& Zones);
// Moves the start and end forward (at most a week) to the first day of
// DaysOfWeek in the record's zone (Zones: the file's own blocks); never past
// a set recurrence end.
void VcsAlignWeekday(mdat& Record, const VcsSettings& Settings, const VcsZoneState* Zones = nullptr);
// /ZELT: an entry starting at local midnight that lasts 5 minutes or whole
// days is an all-day entry; an alarm time becomes the reminder period.
void VcsDetectAllDay(mdat& Record, bool& MAlarm, const FILETIME& MAlarmTime,
                     const VcsSettings& Settings);
