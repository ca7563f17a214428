// A lock a process holds on a file or directory while it works there, so that
// a second process that would work there too learns it is in use and by whom.
// The lock is the kernel's (flock): it goes with the process, also when the
// process is killed, and leaves nothing behind that would block a re-run.
#pragma once

#include <sys/types.h>

#include <string>

namespace sys {

class HeldLock {
public:
    HeldLock() = default;
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    HeldLock(HeldLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldLock& operator=(HeldLock&& other) noexcept {
        if (this != &other) {
            Release();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    enum class Result { Held, InUse, Failed };
    // Takes the lock on `path` (a file, made when it is not there, or a
    // directory) without waiting. InUse when another open of the path holds
    // it: `holder` is that process's id, or 0 when it cannot be told.
    // Failed when the path could not be opened or locked: `error` is errno.
    Result Take(const std::string& path, pid_t& holder, int& error);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace sys
