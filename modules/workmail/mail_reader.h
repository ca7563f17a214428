// The mail path of ConvertFolder: the folder's item ids through paged
// FindItem requests, each message's MIME content through GetItem into the
// codec, and the item's flags from the same answer.
#pragma once

#include "ews_folders.h"
#include "folder_run.h"
#include "module.h"

// Reads the mail folder `Folder` into run's record item by item; the
// folder's display path is the duplicate key.
void ReadMailFolder(FolderRun& run, const EwsFolder& Folder);

// The flags of a laid-out GetItem answer: 0x1090 value 2 flags the record,
// 0x1080 values 261 and 262 mark it replied or forwarded.
void ParseItemFlags(const char* Answer, mdat* Record);
