// A source directory's logon for the archive modules that read a directory
// of files (cc:Mail archives, ExpressIT folders).
#pragma once

#include <string>

// LOGON_OK when `holdsFiles`; otherwise logs why as the job's cause (the
// directory cannot be read, is no directory, or holds none of `files`),
// naming the system's `directory` kind, and answers LOGON_BAD_DATABASE.
int ArchiveSourceDirectoryLogon(const std::string& dir, bool holdsFiles, const char* directory, const char* files);
