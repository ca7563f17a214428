// A record of the test system as a JSON file, so that every kind of item
// (mail, contact, calendar entry, task) can be handed to a target:
//
//   {"ObjectType": 2, "ApptTitle": "Review", "StartDate": "2024-03-01T12:00:00Z",
//    "recipients": [{"name": "Bob", "email": "bob@example.com", "type": "to",
//                    "status": "accepted"}],
//    "breakouts": [{"type": "changed", "orig": "2024-03-08T12:00:00Z",
//                   "start": "2024-03-08T14:00:00Z", "end": "2024-03-08T15:00:00Z",
//                   "subject": "Moved", "location": "", "notesFile": "moved.txt",
//                   "attendeeFile": ""}],
//    "parts": [{"type": "text", "file": "body.txt"},
//              {"type": "file", "name": "plan.pdf", "file": "plan.pdf",
//               "contentId": "", "charset": ""},
//              {"type": "html", "text": "<p>inline content</p>"}]}
//
// Every other member names a field of the record (its text, number or date;
// dates as "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DD", UTC). Recipient types are
// to, cc, bcc or organizer, statuses none, accepted, declined or tentative;
// part types text, html, file, headers, inline or skip. Files are bare names
// in the record file's own directory.
#pragma once

#include "mdat.h"

#include <filesystem>
#include <string>

// Fills the record from the file; part contents go to the record's part
// files in workDir. Empty on success, else what is wrong (the record may
// then hold parts for the caller to release).
std::string ReadJsonRecord(const std::filesystem::path& file, mdat& record, const char* workDir);

// Writes the record to `file` in the same vocabulary, whole: every field
// that is set, its recipients and changed or deleted occurrences, and its
// parts and occurrence files as files beside it, named after `file` with a
// suffix (".part1", ".bo1.notes"), which the reader takes back. Every file is
// written under a temporary name, synced and renamed, the record last. Empty
// on success, else what failed (logged).
std::string WriteJsonRecord(const std::filesystem::path& file, const mdat& record, const char* workDir);

// The folder class the record file gives by its ObjectType: FCLASS_CONTACTS,
// FCLASS_CALENDAR, FCLASS_TASKS or FCLASS_MAIL (also for a file that does
// not read).
int JsonRecordClass(const std::filesystem::path& file);
