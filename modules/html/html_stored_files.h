// The attachment files the archive stores beside its pages: they must last
// before the message linking to them is reported written, and go with it
// when it is not.
#pragma once

#include <string>
#include <vector>

// Syncs a stored file's data; false (logged) when it cannot be: on a full
// disk the blocks for it may be found missing only now.
bool SyncStoredFile(const std::string& path);

// Syncs each directory the files lie in once, so that their names last;
// false (logged) at the first that cannot be synced.
bool SyncDirectoriesOf(const std::vector<std::string>& files);

// Removes the files, whatever becomes of each.
void RemoveFiles(const std::vector<std::string>& files);
