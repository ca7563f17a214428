// An HTML body file brought into a note as rich text through the client's
// HTML import library.
#pragma once

#include <string>

#include "notes/notes_types.h"

// Imports HtmlPath through "tempcd.tmp" in WorkDir (removed first, so that a
// failed import never adds the rich text of an earlier note) and adds it as
// the body. False, logged, when the library is missing or the import or the
// body fails; a rich-text record the client refuses (315) is logged as
// "html import failed, importing text", and the caller writes the text body.
bool ImportHtmlFile(notes::NOTEHANDLE Note, const std::string& HtmlPath, const char* WorkDir);
