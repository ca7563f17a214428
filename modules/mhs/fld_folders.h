// The folders of an ExpressIT directory: "mail.dat" as the inbox and one
// ".FLD" file per folder.
#pragma once

#include "folder_table.h"

#include <string>
#include <vector>

inline constexpr const char* kFldInboxName = "ExpressIT Inbox";

// The folder files of a directory: names holding ".FLD" in any case, sorted.
std::vector<std::string> FldFiles(const std::string& dir);

// Whether dir (ending in '/') holds a folder to read: its inbox or a
// folder file.
bool HoldsFldFolders(const std::string& dir);

// Fills the table with the inbox and the folder files of dir (ending in
// '/'), each with its record count.
void ListFldFolders(const std::string& dir, ArchiveFolderTable& table);
