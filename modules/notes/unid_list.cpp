/*
 * Keeps the list of migrated note ids in memory between a load and a save. gEntries holds the ids
 * in the order they were first added, and gKnown holds the same strings for lookups; Add keeps the
 * two in step by dropping duplicates. LoadUnidList clears and refills both from the file.
 * UnidSeenBefore and UnidListed query the list, and the first adds unknown ids to it. SaveUnidList
 * writes the entries to a temporary file, replaces the list file with it and, only when that
 * succeeded, empties the list; gDuplicates is reset by each load and handed out by reference.
 */
#include "unid_list.h"

#include "config_paths.h"
#include "durable_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Entries are the raw bytes of a UNID, so two ids match only when every byte matches.
constexpr size_t kEntrySize = sizeof(notes::UNID);

// In file order, and a set for the lookups.
std::vector<std::string> gEntries;
std::unordered_set<std::string> gKnown;
int gDuplicates = 0;

void Clear() {
    gEntries.clear();
    gKnown.clear();
}

void Add(std::string entry) {
    // The set decides: an entry already known is dropped, so gEntries never holds a duplicate and
    // keeps its first position.
    if (gKnown.insert(entry).second) gEntries.push_back(std::move(entry));
}

}  // namespace

bool ReadUnidEntries(std::FILE* In) {
    char entry[kEntrySize];
    while (std::fread(entry, 1, kEntrySize, In) == kEntrySize) Add(std::string(entry, kEntrySize));
    return !std::ferror(In);
}

bool LoadUnidList(const std::string& Path) {
    gDuplicates = 0;
    Clear();
    std::FILE* in = std::fopen(Path.c_str(), "rb");
    if (!in) {
        if (errno == ENOENT) return true;
        LogFileError("open", Path, errno);
        return false;
    }
    const bool read = ReadUnidEntries(in);
    // errno is taken before fclose, which may change it, so the log shows the read's error.
    const int error = errno;
    std::fclose(in);
    if (!read) LogFileError("read", Path, error);
    return read;
}

bool SaveUnidList(const std::string& Path) {
    const std::string temporary = TemporaryNameFor(Path);
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        LogFileError("create", temporary, errno);
        return false;
    }
    for (const std::string& entry : gEntries) std::fwrite(entry.data(), 1, entry.size(), out);
    const bool saved = CloseFileSynced(out, temporary) && ReplaceFile(temporary, Path);
    // On failure the in-memory list is kept, so a later save can still write it.
    if (!saved) std::remove(temporary.c_str());
    else Clear();
    return saved;
}

bool UnidSeenBefore(const notes::UNID& Id) {
    // The id's bytes as they lie in memory, the same form the file holds.
    std::string entry(reinterpret_cast<const char*>(&Id), kEntrySize);
    if (gKnown.count(entry)) return true;
    Add(std::move(entry));
    return false;
}

bool UnidListed(const notes::UNID& Id) {
    return gKnown.count(std::string(reinterpret_cast<const char*>(&Id), kEntrySize)) != 0;
}

size_t UnidListSize() { return gEntries.size(); }
int& UnidDuplicateCount() { return gDuplicates; }

std::string UnidListPath(const std::string& Name) {
    // A bare name is appended to AppDataDir() with no separator added, so that directory must end
    // in one.
    return !Name.empty() && Name.front() == '/' ? Name : sys::AppDataDir() + Name;
}
