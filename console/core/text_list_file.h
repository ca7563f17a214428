// Reading a text file's lines into the exclude list or the free-text folder
// list. A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one
// each line is UTF-8 when it is valid UTF-8, else Windows-1252. Lines end
// with LF or CR LF and come back as UTF-8 without their ends, and without
// the apostrophe the lists' export puts before a line a spreadsheet would take
// for a formula. The file is read line by line.
#pragma once

#include "folder_lists.h"

#include <istream>
#include <optional>
#include <string>
#include <vector>

std::vector<std::string> ReadTextListLines(std::istream& in);

// The lines of the file at path; nothing when it cannot be opened or read.
std::optional<std::vector<std::string>> ReadTextListFile(const std::string& path);

// The page's "Load From File...": the list receives the file's lines and the
// configuration is marked modified. Nothing changes, and nothing is shown,
// when the file cannot be read.
bool LoadExcludeListFile(FolderListsModel& lists, const std::string& path);
bool LoadFolderTextFile(FolderListsModel& lists, const std::string& path);
