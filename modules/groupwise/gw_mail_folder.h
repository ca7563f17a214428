// A GroupWise mail folder read item by item and handed on to the target.
#pragma once

#include "folder_run.h"
#include "gw_folder_list.h"

// Reads the listed folder at FolderNumber; 1 when its messages cannot be
// opened, else 0. run's counts say what was handed on. SentListed >= 0: the
// folder is the Sent Items folder, whose outgoing items the sent-items query
// read (SentListed items); its other items (mail another system's migration
// filed there) are read here, and the folder lists both together.
int ConvertMailFolder(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber, long SentListed = -1);
