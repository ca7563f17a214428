// HTML text in memory as records, for the text of HTML mail bodies.
#pragma once

#include <cstdio>
#include <string_view>

#include "notes/notes_status.h"

namespace notes {

// The records of an HTML text (UTF-8) written to out; images are left out.
STATUS ImportHtmlText(std::string_view utf8, std::FILE* out);

}  // namespace notes
