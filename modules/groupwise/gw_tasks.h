// Task lists read into task records: the tasks a "(TASK)" query finds on
// the account, or under /D95 the tasks of the calendar folder.
#pragma once

#include "folder_run.h"
#include "gw_folder_list.h"

// Answers 0; run's counts say what was handed on.
int ConvertTasks(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber);

// The title of a task with its priority letter and number, as "Subject
// (priority A1)"; the subject alone when it has neither. At most 511 bytes.
std::string TaskTitle(const std::string& Subject, const std::string& Letter, long Number);
