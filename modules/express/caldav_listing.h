// The HTML page of a CalDAV collection that names its ".ics" files, turned
// into the list of file names the calendar reader downloads one by one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr char kCalDavListName[] = "icsfiles.tmp";

// Whether the first bytes of a file show an HTML page.
bool LooksLikeHtml(std::string_view head);

// The ".ics" files a page links below "/sabre/caldav.php/calendars/": each a
// bare name, percent-encoded for a URL. A link whose name would leave the
// collection (a '/', "..", control characters) is logged and left out.
std::vector<std::string> CalDavFileNames(std::string_view page);

// Writes the names of the page at pagePath to listPath, one a line. The
// number of names, or -1 when a file failed (logged).
int WriteCalDavList(const std::string& pagePath, const std::string& listPath);
