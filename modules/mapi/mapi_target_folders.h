// Target folders: the store and root that new folders go below, the folder
// lookup by name and the conversions of folder paths.
#pragma once

#include <string>

// Chooses store StoreNumber (1-based) as the target and its root; with
// /D151 the root is the folder named by /CAP that follows the store in the
// folder table, when there is one; else a name other than "root" creates
// (or opens) that top-level folder with the class.
// 0 done; 4 the store's properties did not read; 5 its top did not open;
// 6 CreateFolder failed; 7 the new folder's entry id did not read.
int CreateRootFolder(int StoreNumber, const std::string& Name, const std::string& Class);

// Creates (or opens) each level of Path below the target root (under /ZELT
// below the inbox, unless the folder map places the whole path), levels
// joined by '^'. 0 done; -2 the parent did not open; -3 CreateFolder
// failed; -4 the new folder's entry id did not read. Class may be replaced
// by a class marker found in the path. The last level's entry id is kept
// as the session's madeFolder.
int MakeNewFolder(const std::string& Path, std::string& Class);

// The index of the folder record whose path (or, for a name without '^',
// last level) matches Name without regard to case; -1 when none does. With
// N > 0 the index of the record N places after the match when it lies
// deeper, else -2.
int FindFolder(const std::string& Name, int N);

// The path without its first level when that level names a PST ("Personal
// Folders") or a mailbox ("Mailbox -").
std::string StripStorePrefix(const std::string& Path);
