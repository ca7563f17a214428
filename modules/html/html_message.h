// One message of the HTML archive: its block in the folder file, or a page of
// its own, with its attachments moved beside the archive.
#pragma once

#include "mdat.h"

#include <string>

// Writes the message; a message that cannot be written is logged and lost.
void WriteHtmlMessage(mdat* Record, const char* WriteContext, const char* WorkDir);

// When the text holds both a '<' and a '>', the first of each become '(' and ')'.
void ParenthesizeAddress(std::string& text);
