// The native MIME body of a mail note beyond its text: the HTML body, its
// inline images, files and embedded messages, read by the codec from the
// message the client gives back.
#pragma once

#include "mdat.h"
#include "notes/notes_types.h"

// Appends the parts of the note's MIME body to Record, all but its first
// text part (the client's text of the body stands for that). Names come in
// the client's character set, as the note's other parts do. Answers the
// index of the first part added; Record->nparts when none was (no MIME body,
// or one that could not be read, logged).
int AddMimeBodyParts(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note);
