// Unison calendar text files: records of lines "<letter> <value>" ended by
// an empty line or a line beginning with a blank. S is the start in minutes
// since 1991-01-01 00:00 local time, D the duration in minutes, T the title,
// G the location, M the organizer, C a note line or, beginning '[', an
// attendee.
#pragma once

#include "calendar_run.h"

#include <cstdio>
#include <string>

// Whether path names a Unison file: the extension of its own name is
// ".txt", in any case (a ".txt" elsewhere in the path, a folder
// "exports.txt.d" or a file "team.txt.ics", says nothing), and the file
// does not begin "BEGIN:VCALENDAR" (an iCalendar file under a ".txt" name
// is read as one).
bool IsUnisonFile(const std::string& path);

// The records with a start.
int CountUnisonEntries(FILE* in);
int CountUnisonEntries(const std::string& path);

// Hands each record with a start to the run's OutputMsg as a calendar entry;
// a file without one is named in a warning. False when the file cannot be
// opened (logged).
bool ReadUnisonFile(const std::string& path, CalendarRun& run, const CalendarSwitches& switches);
