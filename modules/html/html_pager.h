// Splits a folder file of message blocks into linked pages with an index.
#pragma once

#include <string>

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

// Pages the folder file; a folder without messages gets one empty page, so
// the master index never points nowhere. The folder file is removed when
// every page was written; otherwise it stays and the failure is logged.
// False when a file could not be opened or a page not written.
bool PaginateFolder(const std::string& folderFile, const PagerSettings& settings);
