// The read loop of a mail folder: its view page by page, or in list mode the
// notes a UNID list names; each note read, filtered and handed to the target,
// with busy retries, keep-alive records and the failed-id file.
#pragma once

#include "folder_run.h"
#include "notes_folder_list.h"

// ConvertFolder of a mail folder: 0 done, 99 stop the job, 3 entries
// unreadable, -1 view not found, -2 collection not opened.
int ConvertMailFolder(FolderRun& run, const NotesFolder& Folder, int FolderNumber);

// Under /D327: "msgid=<unid>;<subject>" in the failed-id file; empty texts
// write the page separator.
void LogFailedId(const char* Unid, const char* Subject);

// Clears the job-wide read state (the /NITEM counter and the /UID list) for
// a new session.
void ResetReadState();
