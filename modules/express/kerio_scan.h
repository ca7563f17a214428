// A Kerio store: a directory tree of folders, each holding "status.fld" and a
// "#msgs" subdirectory of ".eml" files. The scan lists the folders whose
// kind it can tell (contacts, calendar, tasks or mail).
#pragma once

#include "express_folders.h"

#include <string>

// Lists the folders under root (ending in '/') into table. Symbolic links are
// not followed. False when the scan stopped: a folder could not be listed
// (logged), or the table is full (logged with the first folder left out).
bool ScanKerioStore(const std::string& root, ExpressFolderTable& table);

// A folder path as the store names it on disk, with modified-UTF-7 runs
// ("&...-") decoded: "&-" is '&', a run holding a space or that does not
// decode stays as it is. At most 1023 bytes.
std::string DecodeKerioName(const std::string& name);

// The class a message file shows by its first Content-Type line: 0 for
// text/html, 2 for a VEVENT, 1 for a vCard, 3 for a VTODO; 0 when none
// tells or the file does not open.
int KerioMessageClass(const std::string& path);
