// The folder table: every folder below the mailbox's root, listed at Logon
// with paged FindFolder requests, with its path, class, item count and id.
#pragma once

#include "module.h"

#include <string>
#include <vector>

inline constexpr size_t kMaxFolders = 15000;

struct EwsFolder {
    int itemCount = 0;
    int childCount = 0;
    std::string name;
    std::string path;         // levels from the root joined by '^'
    std::string displayPath;  // the same joined by '/'
    int folderClass = FCLASS_MAIL;
    std::string id;
    std::string parentId;
};

extern std::vector<EwsFolder> gFolderTable;
extern std::string gRootFolderName;  // the distinguished id of the root
extern std::string gRootFolderId;

// Lists the folders into the table: 0 done, 1 the server answered with an
// error, 4 a transfer failed or an answer cannot be read. Reader drops the
// folders the reading side hides.
int ListFolders(bool Reader);

// Reads the folders of the collected FindFolder answers into the table and
// builds their paths; 1 when the file cannot be opened.
int ParseFolders(const std::string& Path, bool Reader);

// Gives each folder reachable from the root its path and display path.
void BuildFolderPaths();

// The table sorted by display path, case-insensitively.
void SortFolderTable();

// The folder text velcore takes for an entry.
std::string EwsFolderText(const EwsFolder& Folder);

// The value of attribute Name in a laid-out answer line; empty without one.
std::string LineAttribute(const std::string& Line, const char* Name);
