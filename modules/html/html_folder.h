// Target folders of the HTML archive: the running folder file and the master
// index line (standard mode), or the message directory (one file per message).
#pragma once

#include "mdat.h"

// INITWRITE_READY, or INITWRITE_FAILED when the folder file cannot be created.
int OpenHtmlFolder(const mdat* Record, const char* FolderName);
// Syncs the folder file's taken messages (standard mode) and lists their
// attachments once they last; false when they were lost.
bool SyncHtmlFolder();
// Closes the folder file and pages it (standard mode): CLOSE_OK, or
// CLOSE_FAILED when the folder file could not be synced or a page not written.
int CloseHtmlFolder();
