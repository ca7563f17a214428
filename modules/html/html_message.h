// One message of the HTML archive: its block in the folder file, or a page of
// its own, with its attachments moved beside the archive.
#pragma once

#include "mdat.h"

#include <string>

// Writes the message. Answers WRITE_OK when it is on disk (its own file, or a
// folder file that held it already or was just synced), WRITE_TAKEN when it
// waits in the folder file for the next sync, and WRITE_ITEM_FAILED (logged)
// when it could not be written.
int WriteHtmlMessage(mdat* Record, const char* WriteContext, const char* WorkDir);

// When the text holds both a '<' and a '>', the first of each become '(' and ')'.
void ParenthesizeAddress(std::string& text);
