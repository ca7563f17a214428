// An HTML file imported as a note's rich-text body through the client's
// HTML import library, shared by the mail and the calendar writers.
#pragma once

#include <string>

#include "notes/notes_types.h"

// True once the body is stored. False when the library is not loaded, the
// import or the composite body fails (logged; a body of a broken layout
// falls back on the caller's text), so that the caller stores its text.
// The work file "tempcd.tmp" is removed before each import, so that a
// failed import never adds the previous note's rich text.
bool ImportHtmlFile(notes::NOTEHANDLE Note, const std::string& HtmlPath, const char* WorkDir);
