// Storing a written note in the target database.
#pragma once

#include "notes/notes_types.h"

// NSFNoteUpdate of note. A database the disk refuses (a full disk, a quota,
// a file-size limit) is logged as a "VL Error: " line with the database's
// path and the system's error, beside the Notes error its caller logs.
notes::STATUS SaveNote(notes::NOTEHANDLE note);
