// "MeetingDb.dat": reading, and saving by merge under a lock.
#include "mapi_meeting_file.h"

#include "velcore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// An exclusive lock on a file beside the database, held while it lives.
class FileLock {
public:
    // Opens the lock file, creating it when absent, and blocks until it holds an exclusive flock.
    // A wait cut short by a signal (EINTR) is retried; any other failure closes the descriptor and
    // sets fd_ to -1, so held() answers false and nothing is saved.
    explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

// Writes one "key;id" line per entry in the order the entries were added, then flushes and fsyncs
// so the data is on disk before the caller renames the file into place. A failed print, flush,
// sync or close makes the answer false.
bool WriteEntries(const std::string& path, const MeetingTable& table) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = true;
    for (const auto& [key, id] : table.Entries())
        if (std::fprintf(f, "%s;%s\n", key.c_str(), id.c_str()) < 0) ok = false;
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace

std::optional<std::string> MeetingTable::Find(const std::string& Key) const {
    const auto found = ids_.find(Key);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
}

bool MeetingTable::Add(const std::string& Key, const std::string& Id) {
    // emplace never overwrites, so a key keeps its first identifier, and order_ grows only for a
    // new key; Entries() therefore never lists a key twice.
    if (!ids_.emplace(Key, Id).second) return false;
    order_.emplace_back(Key, Id);
    return true;
}

int MeetingTable::Read(std::istream& In) {
    int added = 0;
    for (std::string line; std::getline(In, line);) {
        // Dropping a trailing carriage return gives CRLF files the same keys and identifiers as LF
        // files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first ';' splits, so "k;a;b" gives key "k" and identifier "a;b". An empty line
        // is passed over without a warning.
        const size_t semicolon = line.find(';');
        if (semicolon == std::string::npos) {
            if (!line.empty()) com_Log("VL Warning: meeting database line without ';' passed over");
            continue;
        }
        if (Add(line.substr(0, semicolon), line.substr(semicolon + 1))) ++added;
    }
    return added;
}

bool LoadMeetingFile(const std::string& Path, MeetingTable& Table) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) {
        com_Log("Existing meeting database not found, creating new %s", Path.c_str());
        return false;
    }
    const int read = Table.Read(in);
    com_Log("Read %d meeting records in %s", read, Path.c_str());
    return true;
}

int SaveMeetingFile(const std::string& Path, const MeetingTable& Table) {
    const FileLock lock(Path + ".lock");
    if (!lock.held()) return -1;
    // merged is filled from the file before Table's entries, so Add drops Table's identifier for
    // any key the file already holds.
    MeetingTable merged;
    {
        std::ifstream in(Path, std::ios::binary);
        if (in) merged.Read(in);
    }
    for (const auto& [key, id] : Table.Entries()) merged.Add(key, id);
    // The process id keeps the temporary name distinct per process. The rename replaces the file
    // in one step, so a reader that takes no lock sees either the old file or the new one.
    const std::string temporary = Path + ".tmp" + std::to_string(::getpid());
    if (!WriteEntries(temporary, merged) || std::rename(temporary.c_str(), Path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return -1;
    }
    // The count includes the entries taken from the file as well as Table's.
    return static_cast<int>(merged.size());
}
