// The debug copies of /MAILDEBUG, /CONDEBUG and /CALDEBUG: the CreateItem
// bundles, the contact requests with the answers of the ones that failed, the
// calendar requests and answers, kept in the folder debug/<name>/ of the base
// directory. The names are the module's
// own: a running number, never text of an item.
#pragma once

#include <string>

// At Logon: the debug folder's name (the /DATADEBUG value, else the logon
// user up to '@', made a valid file name) and, with a copy switch on, the
// folder itself; the running numbers start again from 0.
void PrepareDebugFolder(const std::string& UserId);

// The next running number of copies of Kind ("wmin", "cont").
int NextDebugNumber(const std::string& Kind);

// Copies File into the debug folder as Name; the copy's path, empty when no
// copy was made (a failed copy is logged).
std::string KeepDebugCopy(const std::string& File, const std::string& Name);
