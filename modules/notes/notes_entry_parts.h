// What the calendar, contact and task readers take from a note alike: texts,
// the originator id as UNID text, the description (body text or items), the
// exported rich-text body, the attachments and embedded objects as parts.
#pragma once

#include <string>

#include "mdat.h"
#include "notes/notes_types.h"

inline constexpr size_t kDescriptionCap = 16382;
// The most a text item gives back at once: a contact's or group's notes are
// read whole up to it (a Notes text item holds no more).
inline constexpr size_t kItemTextWhole = 0xFFFE;

// A note of the session database, closed when this goes (or at Close).
struct NoteCloser {
    notes::NOTEHANDLE note = nullptr;
    ~NoteCloser() { Close(); }
    void Close();
};
// Opens a note of the session database; null, the error logged, when it
// cannot be opened.
notes::NOTEHANDLE OpenEntryNote(notes::NOTEID Id);

// A text item's first entry, up to Cap bytes.
std::string NoteText(notes::NOTEHANDLE Note, const char* Item, size_t Cap);
// A text item's entries joined by Separator, up to Cap bytes.
std::string NoteListText(notes::NOTEHANDLE Note, const char* Item, char Separator, size_t Cap);
// A number item that may be stored as text ("AppointmentType"); Fallback
// when absent.
int NoteNumberText(notes::NOTEHANDLE Note, const char* Item, int Fallback);
// The note's originator id as upper-case "%08X" x 4.
std::string OriginatorText(notes::NOTEHANDLE Note);
// Copies Text into Field (Cap bytes with the NUL), NUL bytes as line feeds.
void CopyField(char* Field, size_t Cap, const std::string& Text);

// The whole body as plain text through FileName in the work directory:
// Prefix, then the file's bytes with each NUL as CR LF (lines unwrapped, the
// line end the export adds after the last left out). Sets *Opened false when
// the file could not be read.
std::string BodyDescription(notes::NOTEHANDLE Note, const char* WorkDir, const char* FileName,
                            const std::string& Prefix, bool* Opened);
// Stores the description as the record's notes part; a text without any LMBCS
// group byte is code page 850 and its part says so. False when it could not
// be stored.
bool WriteDescription(mdat* Record, const std::string& Description, const char* WorkDir);
// Under /EXRTF: the rich-text body through the client's RTF export as a
// file part named PartName; nothing when there is no rich-text body.
void AddExportedRtfPart(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const char* PartName);
// Attachments 0 to 99 as file parts, the "STG" and "EXT" objects left out.
void AddNoteAttachments(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note);
// The note's embedded OLE objects, extracted, as file parts.
void AddEmbeddedObjects(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note);
// The whole LMBCS characters of Text that fit Cap bytes.
std::string CutOnCharacter(const std::string& Text, size_t Cap);
