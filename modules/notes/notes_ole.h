// Embedded OLE objects of a note: each object's compound file is taken from
// the note, its Word documents and Excel sheets saved as compound files of
// their own and its packaged files unpacked, all into the work directory,
// where the OLE object list names them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "notes/notes_types.h"
#include "ole/ole.h"

struct OleExtraction {
    std::string workDir;     // ends in '/'
    std::string objectList;  // file names, each followed by ';'
    int documentCounter = 1;
    notes::NOTEHANDLE note = nullptr;
};

// Every embedded object of the note ($OLEOBJINFO items) extracted into the
// work directory (ending in '/'); the OLE object list of the files made.
std::string ExtractNoteObjects(notes::NOTEHANDLE Note, const char* WorkDir);
// The walker's callback for $OLEOBJINFO items; context is an OleExtraction.
// Always 0: an object that cannot be extracted adds nothing.
notes::STATUS ExtractOleObject(const char* record, notes::WORD recordType, notes::DWORD recordLength, void* context);
int WalkOleStorage(ole::IStorage* storage, OleExtraction& ole);
int SaveOleDocument(ole::IStorage* storage, const char* extension, OleExtraction& ole);

// The fields of a packaged file's "Ole10Native" stream.
struct OlePackage {
    std::string label;
    std::string_view data;
};
// false when a field runs past the stream or the data size exceeds it.
bool ReadOle10Native(std::string_view stream, OlePackage* package);
// A label as a bare file name: no '/', '\', "..", ';' or control characters;
// "package" when nothing is left.
std::string CleanPackageName(std::string_view label);
