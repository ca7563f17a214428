// The client's RTF export of a note's rich-text body, shared by the mail
// reader (which folds it into its "Message.rtf") and the calendar and task
// readers (which hand the exported document on as a part of its own).
#pragma once

#include <string>

#include "notes/notes_types.h"

// The body item, or "$BODY" when the body has no rich-text content, through
// the client's RTF export into the file at Rtf; the file of records handed
// to the export ("input.rtf" in the work directory) is removed. False, and
// no file at Rtf, when the export is not loaded, the note has no rich-text
// body or the export failed.
bool ExportBodyRtf(notes::NOTEHANDLE Note, const char* WorkDir, const std::string& Rtf);
