// Names from logon fields as file names, and the file writes of profiles and
// address books.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mapi {

// True for a name that may stand as a file name in one directory: not empty,
// at most 200 bytes, no '/', no "..", no control character, no leading '.'
// (those names are the directory's own).
bool IsBareName(std::string_view name);

// The entry of dir whose name equals name without regard to (ASCII) case,
// the exact name first; false when there is none or name is not bare.
bool FindNameNoCase(const std::string& dir, const std::string& name, std::string* found);

// The bare names in dir, sorted.
std::vector<std::string> ListNames(const std::string& dir, bool directories);

// Writes a file whole through a temporary name in the same directory and a
// rename, mode 0600; false when any step fails (nothing half-written is left).
bool WriteFileAtomically(const std::string& path, const std::string& text);

// Reads a whole file; false when it does not read.
bool ReadWholeFile(const std::string& path, std::string* text);

// An exclusive lock on "<dir>.lock" for the life of the object, so that
// processes changing a directory's files take turns.
class DirLock {
public:
    explicit DirLock(const std::string& dir);
    ~DirLock();
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace mapi
