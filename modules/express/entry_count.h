// The number of entries a calendar or task source holds, for the folder
// list and the progress of the readers.
#pragma once

#include <string>

struct EntryCount {
    int count = 0;
    bool calDav = false;  // the source is a CalDAV listing; count = its files
};

// Counts the lines "BEGIN:<kind>" (any case, blanks allowed after the ':')
// up to the end of the first calendar, in one file or in every file of a
// pattern. A file whose first 500 bytes show an HTML page is a CalDAV
// listing: its file names go to listPath and their number is the count.
EntryCount CountEntries(const std::string& path, const char* kind, const std::string& listPath);
