// The HTML import behind the library entry, for the fuzz target.
#pragma once

#include <string>

#include "notes/notes_status.h"

namespace notes {

// The HTML file as a file of records at output; images are read from the
// HTML file's directory.
STATUS ImportHtmlFile(const char* htmlPath, const std::string& output);

}  // namespace notes
