#include "held_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace sys {

namespace {

// The id of the process holding a lock on the file or directory open as
// `fd`, as /proc/locks lists it, or 0.
pid_t LockHolder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    // Lines as "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a lock
    // another process waits for is listed with "->" and is no holder.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> pid >> where)) continue;
        if (where == device) return static_cast<pid_t>(pid);
    }
    return 0;
}

}  // namespace

HeldLock::Result HeldLock::Take(const std::string& path, pid_t& holder, int& error) {
    Release();
    holder = 0;
    error = 0;
    struct stat st {};
    const bool directory = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const int fd = directory ? open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return Result::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return Result::Held;
    }
    error = errno;
    if (error == EWOULDBLOCK) holder = LockHolder(fd);
    close(fd);
    return error == EWOULDBLOCK ? Result::InUse : Result::Failed;
}

void HeldLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace sys
