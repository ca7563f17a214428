#include "job_leftovers.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace sys {
namespace {

bool IsResultFile(const std::string& name) {
    if (!name.starts_with("job") || !name.ends_with(".dat") || name.size() <= 7) return false;
    return name.find_first_not_of("0123456789", 3) == name.size() - 4;
}

}  // namespace

void RemoveJobLeftovers(const std::string& directory, bool keepResults) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("lastuser") || (keepResults && IsResultFile(name))) continue;
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) continue;
        fs::remove(entry.path(), ec);
    }
}

bool WatchConsole(void (*onConsoleGone)(), int exitStatus) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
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
        _exit(exitStatus);
    }).detach();
    return true;
}

}  // namespace sys
