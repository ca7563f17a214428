// cc:Mail archive files: listing them as folders and reading one record by
// record into the job.
#pragma once

#include "cc_settings.h"
#include "item_handoff.h"

#include <cstdio>
#include <string>
#include <vector>

inline constexpr int kCcMaxFolders = 5000;

enum : int {
    CC_FOLDER_DONE = 0,
    CC_FOLDER_CANNOT_OPEN = 1,
    CC_FOLDER_NOT_AN_ARCHIVE = 3,
    CC_FOLDER_REFUSED = 4,
    CC_FOLDER_NO_PART_FILE = 5,
};

// The names of the archive files ("*.CCA", any case) in Dir, sorted.
std::vector<std::string> ListCcArchives(const std::string& Dir);

// The records of an archive, deleted ones included, found by walking their
// headers.
int CountCcRecords(const std::string& Path);

// Reads every record of the open archive and hands each item on through Run.
// Answers one of the CC_FOLDER_ results.
int ReadCcArchive(std::FILE* Archive, FolderRun& Run, const CcReadContext& Context);
