// velmapi as a target: the open target folder, the dispatch of each record
// to the writer of its kind, deletions of migrated messages, and the PST
// size accounting that continues a job in a new PST file.
#pragma once

#include "mapi/mapi.h"
#include "mdat.h"

#include <string>

// Appends one line to the /UNID file while one is open.
void AppendUnidLine(const char* Unid);

// The size of an item in units of 1000 bytes as the PST accounting counts
// it: 1 below 1000 bytes, else rounded up past a remainder of 500.
unsigned PstUnits(int Bytes);

// The file name of the PST that continues Path: cut at its last ".pst" (any
// letter case), followed by Sequence and ".pst".
std::string RollOverPstName(const std::string& Path, int Sequence);

// Whether a folder-table path less its first level names the same folder as
// a slash-separated request path, level by level, without regard to case.
bool SameFolderPath(const std::string& TablePath, const std::string& RequestPath);

// Whether the job copies items from a store of this kind into another, so
// that what the source store said of an item holds for its copy too.
bool StoreCopy();

// Deletes the message a deletion request names (/D120).
void DeleteMsg(const mdat* Record);

// Notes why a save into the target store failed: what Object (the message
// whose SaveChanges answered Result) tells of it, as the system's error
// behind a full disk. WriteMsg names it with the PST file when the store
// is full.
void NoteSaveFailure(mapi::IMAPIProp* Object, mapi::HRESULT Result);

// Forgets the target state (after a logoff, and for tests).
void ResetWriteTarget();
