// Text helpers of the console's reports.
#pragma once

#include <string>
#include <string_view>

// The text escaped for XML content and attributes: < > & and " always, the
// apostrophe when `apostrophes` is set. However long the text, all of it is
// kept; a byte XML cannot carry (a control character, a broken UTF-8
// sequence) becomes '?', so a report stays well-formed whatever a job wrote.
std::string XmlEscape(std::string_view text, bool apostrophes);

// A folder path as the monitor and the reports show it: its levels arrive
// joined by '^' and are shown with '/' between them; a '/' inside a name is
// doubled, so the two never mix.
std::string ShownFolderName(std::string_view folder);

// Ends the text before its last colon; a colon in the first character is not
// looked at. "10/02/2026 14:05:09" becomes "10/02/2026 14:05".
void CutAtLastColon(std::string& text);

// "Todb:x" sets to to "x", "Fromdb:x" sets from; other lines change nothing.
void ParseDatabaseLine(std::string_view line, std::string& from, std::string& to);
