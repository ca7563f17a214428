// The read loop of a mail folder: the folder's contents table in batches of
// 50 rows, each row one item that is read, filtered, handed to OutputMsg and
// reported to StatusMsg.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"
#include "mapi_folder_table.h"

// Reads the mail folder `Folder` of `Store` into run's record item by item;
// run.ItemCount and run.AttachCount get the counts reached. The folder's
// display text is the duplicate key.
void ReadMailFolder(FolderRun& run, const FolderRecord& Folder, mapi::IMsgStore* Store, int FolderNumber);
