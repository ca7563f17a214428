// Item text as it goes into archive pages and links.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// A folder file's message block begins with this line head; nothing copied
// from an item may begin a line with it.
inline constexpr std::string_view kBlockHead = "KX From: ";

// For one line of a page: & < > " ' as entities, line breaks and other
// control characters as blanks.
std::string HtmlEscape(std::string_view text);

// Each NUL byte of a body as U+FFFD: a browser never shows a NUL, and the
// page's line and parser rules stop at one.
void ReplaceNuls(std::string& body);

// Copies a part file into a page. Escape: as text for a PRE paragraph
// (entities, line breaks kept); else as it stands (an HTML part). Either way
// a line that would begin with kBlockHead gets its first letter as a
// character reference, which shows the same. Reads line by line, lines of
// any length.
void CopyPartIntoPage(std::FILE* in, std::FILE* out, bool Escape);
