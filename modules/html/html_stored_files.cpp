/*
 * Syncs the attachment files stored beside the pages and the directories holding them, so they
 * last on disk, and removes them when the message is not kept. Each sync step logs its failure and
 * returns false.
 */
#include "html_stored_files.h"

#include "durable_file.h"

#include <cerrno>
#include <cstdio>
#include <unordered_set>

bool SyncStoredFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        LogFileError("open", path, errno);
        return false;
    }
    const bool synced = SyncFile(file, path);
    std::fclose(file);
    return synced;
}

bool SyncDirectoriesOf(const std::vector<std::string>& files) {
    // Directory prefixes already synced. rfind('/') + 1 keeps the trailing slash, so "a/x" and
    // "a/y" share one sync of "a/". A path without a slash gives the empty prefix, because npos +
    // 1 is 0.
    std::unordered_set<std::string> synced;
    for (const std::string& file : files)
        if (synced.insert(file.substr(0, file.rfind('/') + 1)).second && !SyncDirectoryOf(file))
            return false;
    return true;
}

void RemoveFiles(const std::vector<std::string>& files) {
    for (const std::string& file : files) std::remove(file.c_str());
}
