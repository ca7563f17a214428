// Whether the names of a note's items are names a Notes item can have: of
// ASCII, letters, digits, "_", "$", "." and "-" only (the bytes of other
// scripts' letters, LMBCS, are not judged). A name with a blank, a quote or
// other punctuation is a damaged name: the item it belonged to ("Subject")
// would be missing from the note without a word.
#pragma once

#include "notes/notes_api.h"

#include <string>

// The first damaged item name of the note in *damaged; true when there is
// none.
bool NoteItemNamesWhole(notes::NOTEHANDLE Note, std::string* damaged);
