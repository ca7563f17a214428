// The calendar target: the calendar folder the calendar family of the entry
// points (and InitWrite for calendar folders) opens, one folder per group
// with /D219, and the writing of each record into it, once: a record whose
// item key a message of the folder carries (a run killed after the save)
// is not written again.
#pragma once

#include "mdat.h"

// Opens (or creates below the store's root) the calendar folder named at
// logon, or the current group's under /D219. 0, or -1 when it neither opens
// nor can be made.
int OpenCalendarFolder(const char* WorkDir);
// Releases the calendar folder. 0.
int CloseCalendarFolder();

// Writes one calendar record: WRITE_OK when the folder holds it, else
// WRITE_ITEM_FAILED (logged).
int WriteCalendarRecord(mdat* Record, const char* WorkDir);

// Forgets the calendar target (after a logoff, and for tests).
void ResetCalendarTarget();
