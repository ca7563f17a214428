// The meeting database (/D226): meeting keys and the Global Object ID text
// first given to each meeting, so that every record of one meeting is
// written with one identifier; and the identifiers of the appointments the
// target calendar already holds, so that a meeting is not written twice.
//
// With a /D226 value the database is a SQLite file with the table Meetings
// (HashId, Gid) that concurrent jobs share; without one it is the file
// "MeetingDb.dat" in velcore's meeting directory, read at the opening and
// merged back at the closing.
#pragma once

#include <string>

// Loads the calendar's identifiers and opens the database; an open database
// is closed (saved) first. Failures are logged; 0 always.
int OpenMeetingDb();
// Forgets the calendar's identifiers and saves or disconnects. 0 always.
int CloseMeetingDb();

// The identifier text of Key, when the database knows it.
bool FindMeeting(const std::string& Key, std::string& Id);
// Adds Key with Id; answers the identifier in force for Key afterwards,
// which is another job's when it added the key first.
std::string AddMeeting(const std::string& Key, const std::string& Id);

// Whether the target calendar holds an appointment with the identifier
// (hexadecimal text, letter case ignored).
bool CalendarHoldsObjectId(const std::string& Hex);
// An appointment written into the target calendar with the identifier.
void NoteCalendarObjectId(const std::string& Hex);
