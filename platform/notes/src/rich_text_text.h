// The plain text of rich text, for the body services.
#pragma once

#include <string>
#include <string_view>

namespace notes {

// Appends the text runs of a rich-text value (LMBCS) to text, paragraphs on
// lines of their own; false when a record is broken.
bool RichTextPlainText(std::string_view value, std::string* text);

}  // namespace notes
