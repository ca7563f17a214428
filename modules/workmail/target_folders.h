// Target folders of the writing side: the folder table entry for a target
// path, or the missing levels created below the deepest one that exists.
#pragma once

#include "mdat.h"

#include <string>

extern std::string gTargetFolderId;    // the current target folder, empty when none
extern std::string gTargetFolderPath;  // its path, levels joined by '^'

// 1 when a listed folder has the path (case-insensitive); it becomes the target.
int FindFolderPath(const std::string& Path);

// Finds or creates the folder Path (levels joined by '^') after dropping
// LevelsToDrop leading levels and placing it below the record's group folder
// (unless that is "root"). gTargetFolderId is empty when it failed.
void SearchCreateFolder(const mdat* Record, std::string Path, int LevelsToDrop, const char* FolderClass);

// Creates the level Name below gTargetFolderId (the root when empty) and
// extends FullPath with it; 1 created (it becomes the target), 0 failed.
int CreateFolder(std::string& FullPath, const std::string& Name, const char* FolderClass);

// The panel's '/'-separated form of a folder name as levels joined by '^'
// ("//" stands for a '/' inside a level name).
std::string FolderNameToDelim(const std::string& Name);
