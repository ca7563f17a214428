// Changed occurrences of a repeating calendar entry that carry a title or a
// place of their own: Notes keeps each as an instance note of its one date,
// which the series' parent names in "RepeatIds".
#pragma once

#include "mdat.h"
#include "notes/notes_types.h"

// Gives the record's changed occurrences the title and place of the
// instance notes the parent names, where they differ from the series'; an
// occurrence that kept its time becomes a changed one. The record's texts
// are converted already.
void ReadOwnOccurrences(mdat* Record, notes::NOTEID Parent);
