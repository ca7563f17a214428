// API calendar mode: a calendar record rendered as iCalendar text in the
// work file "temp.vcs" and handed to the client's calendar interface, which
// creates the entry in the open mail database; the attendees' answers go
// into response notes of the entry.
#pragma once

#include <string>

#include "mdat.h"

// Failures of WriteAPICalendar: nothing of the entry was stored.
enum : int { APICAL_TEXT_FAILED = 1, APICAL_CREATE_FAILED = 2 };

// Writes the calendar entry; 0 once it is stored.
int WriteAPICalendar(mdat* Record, const char* WriteContext, const char* WorkDir, int ItemIndex);

// The short user name of the debug copies: the part of UserId after "N="
// (else "O="), up to the next '/', without blanks, at most 255 characters.
std::string ShortUserName(const std::string& UserId);

// A series of 300 or more daily, weekday or several-days-a-week occurrences
// that started before the logon is moved to start today (the UTC date) at
// its own wall time of day in its zone (its duration kept); true when it was
// moved.
bool MoveLongSeriesToToday(mdat* Record, const FILETIME& LogonUtc, const FILETIME& NowUtc);
