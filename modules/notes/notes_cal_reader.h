// The calendar folder: the calendar notes of the database through the
// meetings view (repeating entries as one record with their pattern) or, in
// a reservations database, the reservations view; each entry's fields,
// attendees with their answers, description and attachments into the
// record.
#pragma once

#include <string>

#include "module.h"
#include "notes/notes_types.h"

// What an entry reader answers besides 1 (converted) and 0 (not converted):
// the target did not write it, or asked to stop the job.
enum : int { ENTRY_NOT_WRITTEN = 2, ENTRY_STOP_JOB = 3 };

int ConvertNotesCalendar(int FolderNumber, mdat* Record, OutputMsgProc OutputMsg, int MaxRecipients,
                         const char* WorkDir, int* ItemCount, StatusMsgProc StatusMsg);

// One calendar note into the record and, unless FillOnly, out to OutputMsg.
int ReadNotesCal(mdat* Record, const char* WorkDir, notes::NOTEID Id, OutputMsgProc OutputMsg, bool FillOnly,
                 int ExceptionCount);

// The category codes of a "Categories" text expanded, each followed by ';'.
std::string ExpandCategoryCodes(const std::string& Text);
// An attendee: the name reduced to its common name, the address "." dropped,
// a Notes or Internet name its own address when none is given.
void AddAttendee(mdat* Record, const std::string& Name, const std::string& Address, bool Organizer, int Status,
                 int Type);

// Hands a filled calendar or task record to the target: asks whether it was
// migrated before (Key), hands it on and marks it. 1 written, 0 migrated
// before, or ENTRY_NOT_WRITTEN / ENTRY_STOP_JOB.
int OutputEntry(mdat* Record, const char* WorkDir, OutputMsgProc OutputMsg, const char* Key, bool Search);
