// Reading one mail note of the session database into the message record and
// its part files: dates, sender, recipients, flags, the body (rendered to
// HTML, exported as RTF or taken as text), images, attachments and embedded
// objects, and the texts of delivery reports.
#pragma once

#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

// ReadNotesMsg results.
enum : int {
    NOTE_READ = 0,
    NOTE_SKIP = 1,
    NOTE_ENCRYPTED = 2,
    // Under /UNID with /NODUPS: the note was migrated by an earlier run.
    NOTE_MIGRATED = 3,
    // The note could not be found or opened, or a part it holds could not
    // be read (logged): a failed item.
    NOTE_FAILED = 4,
    NOTE_STOP_JOB = 99,
};

// A busy database is asked again this many times, after this long.
inline constexpr int kBusyRetries = 3;
inline constexpr notes::DWORD kBusyWaitMs = 5000;

// Which note to read: by note id, or by universal id. The reader fills in
// the note id and the universal id of the note it opened.
struct NoteRef {
    notes::NOTEID id = 0;
    bool byUnid = false;
    notes::UNID unid{};
};

int ReadNotesMsg(mdat* Record, const char* WorkDir, NoteRef& Note);

// A UNID text of 32 hex digits (file high, file low, note high, note low);
// false for any other text.
bool ParseUnidText(const std::string& Text, notes::UNID* Unid);
// The UNID as that text, upper case.
std::string UnidText(const notes::UNID& Unid);
