// The mail target folders of the writing side: InitWrite turns the folder
// path velcore gives into a Notes folder (or system folder) of the open
// database and leaves in gWriteFolder what the mail note writer needs to
// file each note.
#pragma once

#include <cstddef>
#include <string>

#include "mdat.h"

struct WriteFolderState {
    std::string systemFolder;  // gSystemFolder: "$Inbox", "$Drafts", "$Sent", "$SoftDeletions" or empty
    std::string folderPath;    // gFolderPath: group folder and folder, '\' between, at most 129 bytes
    int level = -1;            // level of the last name added to folderPath
    size_t levelStart = 0;     // where that name begins
    int folderCreateType = 1;  // FolderCreateType: 1 private folders, 0 shared
    bool groupFolderCreated = false;
    bool trash = false;        // the target is "$Trash": notes are deleted after saving
    bool sentMode = false;     // no Principal item
    bool postedDate = true;    // the writer sets PostedDate
    bool deliveredDate = true; // and DeliveredDate
    std::string fullPath;      // the path before the /D49 cut (OriginalFolderName)
    std::string pimFolder;     // the last contact, calendar or task folder
};

extern WriteFolderState gWriteFolder;

// Logon's part: the folder path emptied, the level reset and the design
// type taken from the shared-folder mode.
void ResetWriteFolders(bool SharedFolders);

// InitWrite: 0, or 1 for a folder name that does not fit once its
// underscores are doubled (logged).
int NotesInitWrite(mdat* Record, const char* FolderName, int FolderType);

// Adds Name at Level (0 group folder, 1 target folder) to the folder path
// and makes sure the folder exists.
void CreateNotesFolder(const char* Name, int Level);
void TrackFolderPath(const char* Name, int Level);
// Shortens a '^'-separated path in place (Cap bytes); 1 when anything was cut.
int ShortenFolderPath(char* Path, size_t Cap);
// Doubles every lone '_' in place; false (Name unchanged) when the result
// would not fit Cap bytes.
bool EscapeUnderscores(char* Name, size_t Cap);
