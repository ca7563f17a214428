#include "process.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

extern char** environ;

namespace sys {
namespace {

// Children started here, until they are reaped. Only these are waited for, so
// children that other code of the process started keep their exit status.
std::mutex gChildrenLock;
std::set<pid_t> gChildren;

// Collects every ended child of ours so that it leaves the process table.
void ReapEndedChildren() {
    std::lock_guard lock(gChildrenLock);
    for (auto it = gChildren.begin(); it != gChildren.end();) {
        const pid_t r = waitpid(*it, nullptr, WNOHANG);
        it = (r == *it || (r < 0 && errno == ECHILD)) ? gChildren.erase(it) : std::next(it);
    }
}

// Waits for a killed child of ours; other processes are not ours to wait for.
void WaitIfChild(pid_t pid) {
    std::lock_guard lock(gChildrenLock);
    if (gChildren.erase(pid)) waitpid(pid, nullptr, 0);
}

}  // namespace

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   int* error) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        if (error) *error = rc;
        return 0;
    }
    if (error) *error = 0;
    std::lock_guard lock(gChildrenLock);
    gChildren.insert(pid);
    return pid;
}

bool EnumProcesses(std::vector<uint32_t>& ids) {
    ReapEndedChildren();
    ids.clear();
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0') ids.push_back(static_cast<uint32_t>(id));
    }
    closedir(proc);
    std::sort(ids.begin(), ids.end());
    return true;
}

bool ProcessIsRunning(pid_t pid) {
    if (pid <= 0) return false;
    ReapEndedChildren();
    return kill(pid, 0) == 0 || errno == EPERM;
}

void TerminateProcess(pid_t pid) {
    if (pid <= 0) return;
    if (kill(pid, SIGKILL) == 0) WaitIfChild(pid);
}

std::string QuotedCommandLine(const std::string& program, const std::vector<std::string>& args) {
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) {
        line += ' ';
        if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos)
            line += a;
        else
            line += "\"" + a + "\"";
    }
    return line;
}

}  // namespace sys
