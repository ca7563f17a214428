// Names from items made into bare, cleaned file names, the files they name,
// and the directories of logon fields.
#pragma once

#include <string>

enum class NameCleaner { RemoveBadChars, DosName, DosFolderName, Normalize };

// The name through velcore's cleaner: one safe, non-empty file name.
std::string CleanedName(const std::string& name, NameCleaner cleaner);

bool PathExists(const std::string& path);

// A directory text from a logon field, ending in '/' as velcore keeps them;
// a null or empty field stays empty.
std::string ArchiveDirectory(const char* dir);
