// The view scan of the calendar, contact and task readers: every entry of a
// view handed to the reader of its kind and reported to StatusMsg.
#pragma once

#include "module.h"
#include "notes/notes_types.h"

#include <functional>

// What a reader of one view entry gets.
struct EntryReader {
    mdat* Record;
    const char* WorkDir;
    OutputMsgProc OutputMsg;
    StatusMsgProc StatusMsg;
};

enum ReaderKind : int { READ_CONTACT = 1, READ_CALENDAR = 2, READ_TASK = 3, READ_CALENDAR_REPEAT = 4 };

// The number of entries the reader converted; 0 when the view is missing or
// its collection cannot be opened or read. *EntriesSeen (when given) gets
// the number of entries the view showed.
int scanview(mdat* Record, const char* ViewName, const char* WorkDir, int Kind, StatusMsgProc StatusMsg,
             OutputMsgProc OutputMsg, int* EntriesSeen = nullptr);

// Hands the note id of each entry of the view (its design note View) to
// Visit, page by page, while Visit answers true and the job is not halted;
// *EntriesSeen (when given) grows by the entries the view showed. False
// when the collection cannot be opened or read (logged).
bool WalkView(notes::NOTEID View, const char* ViewName, int* EntriesSeen,
              const std::function<bool(notes::NOTEID)>& Visit);

// Reads one note of the kind: 1 converted, 0 not.
int ReadEntryOfKind(const EntryReader& Reader, int Kind, notes::NOTEID Id);
