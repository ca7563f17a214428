// The plain text of rich-text and MIME bodies, for the body services.
#pragma once

#include <string>
#include <string_view>

#include "notes/notes_types.h"

namespace notes {

// Appends the text runs of a rich-text value (LMBCS) to text, paragraphs on
// lines of their own; false when a record is broken.
bool RichTextPlainText(std::string_view value, std::string* text);

// The text of the MIME body in the MIME-part items of that name (LMBCS): its
// text/plain part, else the text of its HTML part; false when the note has
// no such items.
bool MimeBodyText(NOTEHANDLE note, const char* itemName, std::string* lmbcs);

}  // namespace notes
