// NAB address books read as a source: one record per entry or distribution list.
#pragma once

#include "module.h"

#include <cstdio>
#include <string>

// What the reader hands each entry to.
struct NabReadRun {
    mdat* Record;
    OutputMsgProc OutputMsg;
    StatusMsgProc StatusMsg;
    const char* WorkDir;
    std::string NabDir;  // where "nabfield.txt" may rename the first 21 tags
    int AttachLimit;
};

// Reads the open NAB file from its start; answers the number of entries read:
// handed to OutputMsg, or reported failed when the file ends inside one.
int ReadNabFile(std::FILE* Nab, NabReadRun& Run);

// The number of entries a NAB file is likely to hold, counted from its rows'
// openings; 0 when it cannot be opened.
int EstimateNabEntries(const char* Path);
