/*
 * Keeps the files of a job directory: a mark naming the directory's absolute path, compared in
 * full on every check, tells a job directory from any other; the cause file is created only once,
 * so the first cause stays. WatchConsole ties a job process to its console through the
 * parent-death signal and a thread that waits for it.
 */
#include "job_leftovers.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace sys {
namespace {

bool IsResultFile(const std::string& name) {
    // "job12.dat" passes, because the first non-digit from index 3 is the '.' at 5, which is 9 -
    // 4; "job.dat" fails the length test and "jobx.dat" the digit test.
    if (!name.starts_with("job") || !name.ends_with(".dat") || name.size() <= 7) return false;
    return name.find_first_not_of("0123456789", 3) == name.size() - 4;
}

constexpr const char* kCauseFile = "cause.txt";

}  // namespace

bool LeaveJobCause(const std::string& directory, const std::string& cause) {
    // "x": the file is made here or not at all, so the first cause stays.
    FILE* file = std::fopen((fs::path(directory) / kCauseFile).c_str(), "wxe");
    // EEXIST counts as success: a cause is already there and stays.
    if (!file) return errno == EEXIST;
    const bool written = std::fputs(cause.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

std::string JobCause(const std::string& directory) {
    std::ifstream file(fs::path(directory) / kCauseFile, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void RemoveJobLeftovers(const std::string& directory, bool keepResults) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("lastuser") || name == kJobDirectoryMark || (keepResults && IsResultFile(name)))
            continue;
        // is_directory follows links, so a link to a directory is not skipped here, and fs::remove
        // deletes the link itself.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) continue;
        fs::remove(entry.path(), ec);
    }
}

namespace {

constexpr const char* kMarkText =
    "A job directory of the Velmora console: each job started here removes the files beside this one when it "
    "ends.\nIt holds for this directory only:\n";

// The path a mark names: absolute, without "." and ".." steps and a
// trailing '/'. Links are not followed: a link to a job directory is
// another path.
std::string MarkedPath(const std::string& directory) {
    std::error_code ec;
    fs::path path = fs::absolute(directory, ec).lexically_normal();
    if (ec) return {};
    // Drops the empty last element a trailing '/' leaves: "/a/b/" becomes "/a/b", while "/" stays
    // the root.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path.string();
}

}  // namespace

bool MarkJobDirectory(const std::string& directory) {
    if (IsMarkedJobDirectory(directory)) return true;
    const std::string path = MarkedPath(directory);
    if (path.empty()) return false;
    FILE* file = std::fopen((fs::path(directory) / kJobDirectoryMark).c_str(), "we");
    if (!file) return false;
    const bool written = std::fputs(kMarkText, file) >= 0 && std::fputs((path + "\n").c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool IsMarkedJobDirectory(const std::string& directory) {
    struct stat st {};
    const fs::path mark = fs::path(directory) / kJobDirectoryMark;
    // lstat does not follow a link in the last step, so a link to a directory fails S_ISDIR here.
    if (lstat(MarkedPath(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (lstat(mark.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream file(mark, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The whole file must equal the mark text plus the path and a newline, so a mark copied from
    // another directory names another path and fails.
    return !MarkedPath(directory).empty() && text.str() == kMarkText + MarkedPath(directory) + "\n";
}

bool WatchConsole(void (*onConsoleGone)(), int exitStatus) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // SIGTERM is blocked before the parent-death signal is asked for, so a signal that arrives at
    // any point stays pending for sigwait instead of ending the process.
    if (pthread_sigmask(SIG_BLOCK, &term, nullptr) != 0) return false;
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    // The console may have ended before the signal was asked for: then this
    // process belongs to another parent already.
    const char* console = std::getenv(kConsolePidVariable);
    const pid_t expected = console ? static_cast<pid_t>(std::atol(console)) : parent;
    if (getppid() != expected) return false;
    std::thread([term, onConsoleGone, exitStatus] {
        int signal = 0;
        while (sigwait(&term, &signal) != 0) {
        }
        onConsoleGone();
        // _exit skips atexit handlers and static destructors and ends every thread at once.
        _exit(exitStatus);
    }).detach();
    return true;
}

}  // namespace sys
