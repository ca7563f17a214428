// Target folders of the HTML archive: the running folder file and the master
// index line (standard mode), or the message directory (one file per message).
#pragma once

#include "mdat.h"

#include <string>

// INITWRITE_READY, or INITWRITE_FAILED when the folder file cannot be created.
int OpenHtmlFolder(const mdat* Record, const char* FolderName);
// Syncs the folder file's taken messages (standard mode) and lists their
// attachments once they last; false when they were lost.
bool SyncHtmlFolder();
// Closes the folder file and pages it (standard mode): CLOSE_OK, or
// CLOSE_FAILED when the folder file could not be synced or a page not written.
int CloseHtmlFolder();

// One-file-per-message mode: whether a message file of `dir` holds the item
// (its head line's mark), as an earlier run left it; "" is never held.
bool MessageFilesHold(const std::string& dir, const std::string& item);
// Notes the item of a message file just put in place in `dir`.
void NoteMessageFileItem(const std::string& dir, const std::string& item);
