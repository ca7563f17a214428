// What a reader's ConvertFolder carries through the items of one folder.
#pragma once

#include "module.h"

// What a reader's ConvertFolder passes through to every item of the folder.
struct FolderRun {
    mdat* Record;
    OutputMsgProc OutputMsg;
    StatusMsgProc StatusMsg;
    const char* WriteContext;
    const char* SearchArgs[3];
    int MaxAttachSize;  // the limit handed to com_AttachSize, in KB
    const FILETIME* DateFilter;
    const char* WorkDir;
    const char* DuplicateKey;  // the folder's name as the reader opened it
    int ItemCount = 0;         // items handed on
    // The item's place in the folder, counting every item read: the number
    // velcore records a migrated item by, the same on every run.
    int ItemNumber = 0;
    int AttachCount = 0;       // attachments handed on
};

// Frees the part files and allocations of the item in run's record.
void ReleaseItem(FolderRun& run);
