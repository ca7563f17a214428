// Splits a folder file of message blocks into linked pages with an index.
#pragma once

#include <string>
#include <unordered_set>

struct PagerSettings {
    std::string outputDir;  // pages go here, as "<base><n>.htm"
    std::string workDir;    // holds the page's two work files
    std::string groupName;  // page titles, as text
    std::string base;       // page file names
    std::string title;      // the folder's name in page titles, as text
    int pageSize = 1000;
    bool tableIndex = false;      // /D6
    bool keepFolderCopy = false;  // /HTMLDEBUG
};

// Pages the folder file, going on with the last page an earlier run left; a
// folder without messages gets one empty page, so the master index never
// points nowhere. Pages are written under temporary names and put in place
// together with the removal of the folder file; when a page cannot be
// written, nothing changes, the folder file stays and the failure is logged.
// False when a file could not be opened, read or written.
bool PaginateFolder(const std::string& folderFile, const PagerSettings& settings);

// Finishes or undoes what a paging that died midway left beside the folder
// file; false (logged) when its pages cannot be put in place.
bool RecoverPaging(const std::string& folderFile, const PagerSettings& settings);

// The items the folder's pages hold (the marks their messages carry), so
// that a re-run does not write them again: after a store that could not
// record them, velcore gives them to the target once more.
std::unordered_set<std::string> PagedItems(const PagerSettings& settings);
