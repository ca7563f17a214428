// Items the contact, group, task and calendar writers share: categories,
// multi-line texts and attached part files.
#pragma once

#include <cstddef>
#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

// The record's notes text (com_ReadNotes into the description buffer), at
// most kEntryNotesCap bytes; empty outside a session.
inline constexpr size_t kEntryNotesCap = 32768;
std::string ReadEntryNotes(mdat* Record, const char* WorkDir);

// "Categories": with a ';' one list entry per ';'-separated piece
// (duplicates kept), else one text.
void WriteCategoryItem(notes::NOTEHANDLE Note, const char* Categories);

// A text as Notes keeps lines: Drop left out, each Break a zero byte, at
// most Max bytes.
std::string NotesLines(const char* Text, char Drop, char Break, size_t Max);
// Sets a text item of such lines with its length; the status of the call.
notes::STATUS SetLinesItem(notes::NOTEHANDLE Note, const char* Item, const std::string& Lines);

// Attaches the part file of part Index under Name (logged on failure with
// the label "NSFNoteAttachFile").
void AttachEntryPart(notes::NOTEHANDLE Note, const mdat* Record, int Index, const char* WorkDir, const char* Name);
// Attaches every file part under its name but the one named "text.htm":
// that is the HTML body, whose part file is answered (empty without one).
std::string AttachFileParts(notes::NOTEHANDLE Note, const mdat* Record, const char* WorkDir);
