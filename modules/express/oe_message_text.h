// A mail record as the message text the store API takes: rendered by the
// codec's MIME writer into a work file, then read back whole.
#pragma once

#include "mdat.h"

#include <string>

// Renders the record into path (its part files are removed afterwards),
// after firstLine and a line end when firstLine is not empty. False (logged)
// when the file could not be created or written in full, as on a full disk;
// nothing is left behind then.
bool RenderMessageFile(mdat& record, const char* writeContext, const std::string& workDir,
                       const std::string& firstLine, const std::string& path);

// The file's whole content into *text, then the file is deleted. False
// (logged) when it could not be opened or read, or is 4 GiB or more.
bool TakeMessageFile(const std::string& path, std::string* text);
