// Names from items made into bare, cleaned file names, and the files they name.
#pragma once

#include <string>

enum class NameCleaner { RemoveBadChars, DosName, DosFolderName, Normalize };

// The name through velcore's cleaner: one safe, non-empty file name.
std::string CleanedName(const std::string& name, NameCleaner cleaner);

bool PathExists(const std::string& path);
