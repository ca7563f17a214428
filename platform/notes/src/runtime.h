// The client run time's state: how often it was started, its settings and
// the unlocked ID file, and where database paths lead.
#pragma once

#include <string>

#include "notes/notes_status.h"
#include "notes_ini.h"

namespace notes {

bool ClientStarted();
// A notes.ini value, empty when absent.
std::string IniValue(const std::string& name);
// The local file of a database path: an absolute path as it stands, a
// relative one in the data directory (Directory of notes.ini); a
// "server!!file" path below the configured server root (ServerRoot of
// notes.ini) in that server's directory, never outside it. ERR_NO_SUCH_FILE
// for a server file that leaves its directory, ERR_SERVER_UNREACHABLE for an
// unknown server.
STATUS ResolveDatabasePath(const std::string& path, std::string* file);
// The user of the ID file (UTF-8), empty without one.
std::string CurrentUser();
// Before the first database open of a run time: the ID file's password
// through the password hooks. NOERROR when unlocked (or no password).
STATUS UnlockIdFile();

}  // namespace notes
