// The migrated-UNID list of /NODUPS: the universal ids of the notes that
// earlier runs migrated, kept in a flat file of 16-byte entries (no header,
// the client's byte order). The whole list is loaded, however long, and
// saved through a temporary file and a rename, so that no run forgets what
// another migrated.
#pragma once

#include <cstdio>
#include <string>

#include "notes/notes_types.h"

// Resets the duplicate count and loads the list file; a missing file starts
// an empty list. False (logged) when the file exists but cannot be read.
bool LoadUnidList(const std::string& Path);
// Reads the entries of an open list file (a trailing part entry is left
// out); false on a read error.
bool ReadUnidEntries(std::FILE* In);
// Writes all entries to the list file and empties the list; false (logged)
// when the file could not be written, the old file then stands.
bool SaveUnidList(const std::string& Path);

// Whether the id is listed; adds it when not.
bool UnidSeenBefore(const notes::UNID& Id);
// Whether the id is listed, without adding it.
bool UnidListed(const notes::UNID& Id);
size_t UnidListSize();
// Notes skipped because they were listed.
int& UnidDuplicateCount();
// Where a list file name leads: an absolute path as it stands, a bare name in
// the work-file directory of this user.
std::string UnidListPath(const std::string& Name);
