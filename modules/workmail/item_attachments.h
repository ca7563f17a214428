// File attachments of calendar items, contacts and tasks, which travel apart
// from the item: fetched with GetAttachment into part files on reading, added
// with CreateAttachment to the created item on writing.
#pragma once

#include "mdat.h"

#include <string>

// Fetches every file attachment the item's laid-out answer names into part
// files of the record, up to its part limit; an attachment without content
// is logged by name and left out. The parts added.
int GetItemAttachments(const char* Answer, mdat* Record, const std::string& WorkDir);

// Adds the part file as file attachment Name (ContentId "" for none) of the
// item ParentId, which holds SameNameBefore attachments of that name
// already; ParentChangeKey becomes the item's key after the change. A
// request whose outcome is unknown is not sent again: the item is asked
// whether it holds one more of the name. 1 attached, 0 failed (logged).
int AddItemAttachment(const std::string& PartPath, const char* Name, const char* ContentId,
                      const std::string& ParentId, std::string& ParentChangeKey, int SameNameBefore);

// Adds each PART_FILE part of the record to the created item; a failed one is
// logged and the item stays without it. ParentChangeKey ends as the item's
// key after the last change. The parts that failed.
int AddItemAttachments(const mdat* Record, const std::string& WorkDir, const std::string& ParentId,
                       std::string& ParentChangeKey);

// Whether the record has a PART_FILE part.
bool HasFileParts(const mdat* Record);
