// The task path of ConvertFolder: each task of the folder fetched with all
// its properties and a text body into a task record.
#pragma once

#include "ews_folders.h"
#include "folder_run.h"

// The EWS task statuses, by the record's status number.
inline constexpr const char* kStatusNames[] = {"NotStarted", "InProgress", "Completed", "WaitingOnOthers", "Deferred"};

// Reads the task folder into run's record item by item.
void ReadTaskFolder(FolderRun& run, const EwsFolder& Folder);

// Fills the record from a laid-out GetItem answer of a task, its file
// attachments aside; 1 parsed.
int ParseTaskItem(const char* Answer, mdat* Record, const char* WorkDir);
