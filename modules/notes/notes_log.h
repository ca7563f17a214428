// The module's logging of Notes statuses and dates.
#pragma once

#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

// Logs "VL Warning: Notes error %lu at %s: %s" (status masked, label, the
// status's text) and keeps it as the last error text; status 716 (database
// being compacted) sets the halt flag.
void LogNotesError(const char* Label, notes::STATUS Status);
// The same line, logged only.
void LogNotesWarning(const char* Label, notes::STATUS Status);
// "label: date" with the date as velcore writes it.
void LogDate(const char* Label, const FILETIME* Date);

// The line LogNotesError built last (empty before the first).
const std::string& LastNotesError();
// Whether a Notes call answered that the database is being compacted.
bool NotesHalted();

// The current time as a FILETIME (UTC).
FILETIME NotesNowFileTime();
