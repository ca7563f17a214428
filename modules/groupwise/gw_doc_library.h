// Document libraries under /DOCLIB: each library of the account is a folder
// of the list, and each document becomes one mail record whose body is the
// description of its latest version and whose attachment is that version's
// file.
#pragma once

#include "folder_run.h"
#include "gw_folder_list.h"

// Adds a folder-list entry, with its library, per document library of the
// account.
void FindDocLibraries();

// Converts the documents of the library listed at Entry; run's counts say
// what was handed on. 1 after the walk; 0 when the entry is no library, its
// documents cannot be reached, or a part cannot be made.
int ConvertDocLibrary(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber);

// The attachment name of a document: its subject (120 characters at most),
// a dot and the version's original file type, as one safe file name.
std::string DocumentFileName(const std::string& Subject, const std::string& FileType);
