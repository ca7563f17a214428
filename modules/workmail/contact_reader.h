// The contacts path of ConvertFolder: each person or distribution list of
// the folder fetched with all its properties into an address-book record.
#pragma once

#include "ews_folders.h"
#include "folder_run.h"

#include <cstddef>
#include <string>

// Reads the contacts folder into run's record item by item.
void ReadContactFolder(FolderRun& run, const EwsFolder& Folder);

// Fills the record from a laid-out GetItem answer of a contact or list, its
// file attachments aside; 1 parsed, 0 when the answer holds no item.
int ParseContactItem(const char* Answer, mdat* Record, const char* WorkDir);

// Adds the members of a list's TNEF member stream as recipients. The stream
// is read within its bytes: counts, lengths and skips are checked, and a
// stream that does not match adds nobody. 1 read, 0 not matched.
int ParseTnefMembers(const unsigned char* Data, size_t Size, mdat* Record);
