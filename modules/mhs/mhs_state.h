// The module's state, kept between Logon and Logoff: its switch settings,
// the directories it reads from and writes to, and the folder table.
#pragma once

#include "folder_table.h"
#include "zone_biases.h"

#include <cstdio>
#include <string>

inline constexpr size_t kMaxFldFolders = 10000;

struct MhsState {
    std::string fldDir;             // reading; ends in '/'
    std::string outputDir;          // writing; ends in '/'
    std::string userName;           // /USER
    std::string rootName = "root";  // /GN
    bool listSubjects = false;      // /LSUB
    ZoneBiases zone;
    std::FILE* writer = nullptr;
    ArchiveFolderTable folders{kMaxFldFolders};
};

MhsState& Mhs();

// Reads /USER, /GN and /LSUB from the job's switch string.
void ParseFldSwitches(MhsState& m);
