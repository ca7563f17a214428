// A GroupWise mail folder read item by item and handed on to the target.
#pragma once

#include "folder_run.h"
#include "gw_folder_list.h"

// Reads the listed folder at FolderNumber; 1 when its messages cannot be
// opened, else 0. run's counts say what was handed on.
int ConvertMailFolder(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber);
