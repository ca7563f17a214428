// The mail folders of an Outlook Express store for the folder table: the
// /OED directory's "folders.nch" or, without one, its DBX and MBX files; or
// the store API's folder tree.
#pragma once

#include "express_folders.h"

#include "oeapi/oeapi.h"

#include <string>

// The messages of a message file in the /OED directory, those that cannot
// be read included; 0 when counts are off (/VLGUI, /NOINVENTORY) or the file
// does not open.
int StoreFileMessageCount(const std::string& path, bool countsOff);

// The folders of oedDir (ending in '/').
void ListStoreFileFolders(const std::string& oedDir, bool countsOff, ExpressFolderTable& table);

// The store API's folders, each under its '^'-separated path; a failing call
// ends the walk with what was listed.
void ListStoreApiFolders(oeapi::IStore* store, ExpressFolderTable& table);
