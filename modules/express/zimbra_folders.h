// The Zimbra folder list (/ZFOLDERS): text lines, and after the line
// "Folders:" one line per folder, "<name>^...=<count>...=<class>". Folders of
// class 1 (contacts), 2 (calendar) and 3 (tasks) are kept.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ZimbraFolder {
    std::string name;
    int count = 0;
    int folderClass = 0;
};

inline constexpr size_t kZimbraFolderCap = 500;

// At most kZimbraFolderCap folders; lines are read to 250 characters, the
// rest of a longer line is dropped.
std::vector<ZimbraFolder> ReadZimbraFolders(FILE* in);

// The URL of one folder: the source's URL up to its last '/' before "?fmt="
// (any case), the folder's name percent-encoded, then the source's text from
// "?fmt=" on. The source itself when it holds no "?fmt=".
std::string ZimbraFolderUrl(const std::string& source, const std::string& folderName);
