/*
 * Checked file operations for durable output. SyncFile flushes the stdio buffer, checks the
 * stream's error flag and then calls fdatasync; CloseFileSynced adds the close. ReplaceFile
 * renames a temporary file over the target and fsyncs its directory. The fault knobs are read from
 * the environment once, at first use. The sync and replacement counters are process-wide, shared
 * by every file.
 */
#include "durable_file.h"

#include "velcore.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A number the fault knob gives after `name`, or 0.
long FaultKnob(const char* name) {
    const char* faults = std::getenv("VELMORA_FILE_FAULTS");
    const char* knob = faults ? std::strstr(faults, name) : nullptr;
    // The number just after the name: "kill-at-replace:3" gives 3. Text that is not a number gives
    // 0, which means off.
    return knob ? std::strtol(knob + std::strlen(name), nullptr, 10) : 0L;
}

// The replacement the fault knob kills the process at; 0 for none.
long KillAtReplacement() {
    static const long at = FaultKnob("kill-at-replace:");
    return at;
}

// The first sync that finds the disk full; 0 for none.
long NoSpaceFromSync() {
    static const long from = FaultKnob("nospace-from-sync:");
    return from;
}

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void LogFileError(const char* what, const std::string& path, int error) {
    com_Log("VL Error: Unable to %s %s: %s (errno %d)", what, path.c_str(), std::strerror(error),
            error);
}

bool SyncFile(std::FILE* file, const std::string& path) {
    errno = 0;
    // The error flag is read before fflush because an earlier failed write can leave nothing to
    // flush. errno is cleared so that a failure that sets no errno is logged as EIO.
    const bool failedBefore = std::ferror(file) != 0;
    if (std::fflush(file) != 0 || failedBefore) {
        LogFileError("write", path, errno ? errno : EIO);
        return false;
    }
    static long syncs = 0;
    // Counts only while the knob is set: with N = 2, the first sync passes and the second and
    // every later one fail.
    if (NoSpaceFromSync() && ++syncs >= NoSpaceFromSync()) {
        LogFileError("sync", path, ENOSPC);
        return false;
    }
    if (fdatasync(fileno(file)) != 0) {
        LogFileError("sync", path, errno);
        return false;
    }
    return true;
}

bool CloseFileSynced(std::FILE* file, const std::string& path) {
    bool ok = SyncFile(file, path);
    // A close error is logged only when the sync succeeded, so only the first failure is logged.
    if (std::fclose(file) != 0 && ok) {
        LogFileError("close", path, errno);
        ok = false;
    }
    return ok;
}

void DiscardFile(std::FILE* file) {
    if (file) std::fclose(file);
}

bool SyncDirectoryOf(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = fd >= 0 && fsync(fd) == 0;
    if (!ok) LogFileError("sync the directory", dir, errno);
    if (fd >= 0) close(fd);
    return ok;
}

bool ReplaceFile(const std::string& temporary, const std::string& path) {
    static long replacements = 0;
    // Counts every call, so the kill happens only at exactly the N-th one.
    if (++replacements == KillAtReplacement()) kill(getpid(), SIGKILL);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        LogFileError("rename a temporary file onto", path, errno);
        return false;
    }
    return SyncDirectoryOf(path);
}

std::string TemporaryNameFor(const std::string& path) { return path + ".tmp"; }
