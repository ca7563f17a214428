// /BELLOWAY: the status texts a note keeps in its StatusUpdate items,
// appended to the message text.
#pragma once

#include <string>
#include <string_view>

#include "notes/notes_types.h"

// The text of one StatusUpdate value: from its byte 80, past the first tab,
// the printable bytes, CR and LF, each 0xFF (with the byte after it) as a
// line feed. Empty for a value that ends before.
std::string StatusUpdateText(std::string_view Value);

// Appends "\r\n" and the text of every rich-text StatusUpdate item to the
// file at Path when the note has a StatusUpdate item; the number of bytes
// appended, or -1 when the file could not be written.
long AppendStatusUpdate(notes::NOTEHANDLE Note, const std::string& Path);
