// The calendar path of ConvertFolder: each item of the folder fetched with
// all its properties, a text body and the meeting's global object id into a
// calendar record. A series stays one record with its pattern, range and
// changed and deleted occurrences.
#pragma once

#include "ews_folders.h"
#include "folder_run.h"

// Reads the calendar folder into run's record item by item.
void ReadCalendarFolder(FolderRun& run, const EwsFolder& Folder);

// Fills the record from a laid-out GetItem answer of a calendar item, its
// file attachments aside; 1 parsed, 0 when the answer lacks a start or an
// end.
int ParseCalendarItem(const char* Answer, mdat* Record, const char* WorkDir);
