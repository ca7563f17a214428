#include "file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The data of a closed file reaches the disk before the rename makes it the
// target, or a crash could leave an empty target.
bool SyncToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

std::string ReplacingFile::Failure(const char* what, const std::string& path) {
    error_ = errno;
    return std::string(what) + " " + path + ": " + std::strerror(error_);
}

ReplacingFile::~ReplacingFile() {
    if (!temporary_.empty()) {
        out_.close();
        ::unlink(temporary_.c_str());
    }
}

std::string ReplacingFile::Open(const std::string& path, mode_t mode) {
    path_ = path;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Failure("cannot create a temporary file for", path);
    temporary_ = temporary;
    // mkstemp creates 0600, so a file that holds passwords is never readable
    // by others, not even for a moment.
    const bool prepared = ::fchmod(fd, mode) == 0;
    std::string problem = prepared ? "" : Failure("cannot prepare", temporary_);
    ::close(fd);
    if (prepared) {
        out_.open(temporary_, std::ios::binary | std::ios::trunc);
        if (!out_) problem = Failure("cannot open", temporary_);
    }
    return problem;
}

std::string ReplacingFile::Commit() {
    out_.close();
    std::string problem;
    if (out_.fail() || !SyncToDisk(temporary_))
        problem = Failure("cannot write", temporary_);
    else if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        problem = Failure("cannot replace", path_);
    if (!problem.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    return problem;
}

std::string ReplaceFile(const std::string& path, std::string_view content, mode_t mode) {
    ReplacingFile file;
    if (std::string problem = file.Open(path, mode); !problem.empty()) return problem;
    file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
    return file.Commit();
}
