// Tasks: the reader of a source task folder, and the task target (the
// tasks family of the entry points and the tasks branch of InitWrite and
// WriteMsg) with its writer.
#pragma once

#include "folder_run.h"
#include "mapi/mapi.h"
#include "mapi_folder_table.h"

#include <string>

// Reads the task folder into run's record item by item; every item is
// reported to StatusMsg. run.ItemCount gets the number handed on.
void ReadTaskFolder(FolderRun& run, const FolderRecord& Folder, mapi::IMsgStore* Store);

// WriteTask results.
enum : int {
    TASK_WRITTEN = 0,
    TASK_CREATE_FAILED = 5,  // CreateMessage failed
    TASK_SET_FAILED = 6,     // SetProps failed
    TASK_SAVE_FAILED = 7,    // SaveChanges failed: the store does not hold the task
};
// Writes the record as a new "IPM.Task" into the open task folder.
int WriteTask(mdat* Record, const char* WorkDir);

// Opens (or creates) the task folder the logon names; 0, or -1 when it
// neither opens nor can be made. Keeps WorkDir for the next opening.
int OpenTaskTarget(const char* WorkDir);
// The work directory the last InitConvertTasks kept (empty before).
const std::string& TaskWorkDir();
// Releases the task folder (the kept work directory stays).
void CloseTaskTarget();
