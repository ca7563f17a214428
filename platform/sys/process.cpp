/*
 * Starts programs from argument vectors, never through a shell, lists /proc and kills processes.
 * Pids from StartProcess are kept in gChildren under gChildrenLock until EnumProcesses reaps them
 * after they end, or TerminateProcess waits for them after a kill. StartDetached and RunAndWait
 * wait for their own children at once and record none.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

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
        // A pid leaves the set once waitpid reaps it, or once waitpid returns ECHILD because the
        // pid is no longer a child; a result of 0, meaning still running, keeps it for the next
        // pass.
        it = (r == *it || (r < 0 && errno == ECHILD)) ? gChildren.erase(it) : std::next(it);
    }
}

// Waits for a killed child of ours; other processes are not ours to wait for.
void WaitIfChild(pid_t pid) {
    std::lock_guard lock(gChildrenLock);
    if (gChildren.erase(pid)) waitpid(pid, nullptr, 0);
}

// The argument vector of execve and posix_spawn; it points into the strings.
std::vector<char*> ArgumentVector(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // Room for argv[0], the arguments and the null pointer that ends the vector; the pointers stay
    // valid only while program and args live unchanged.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& args, int* error) {
    std::vector<char*> argv = ArgumentVector(program, args);
    // The grandchild writes its exec errno here; a successful exec closes
    // the pipe with nothing written. Between fork and exec only
    // async-signal-safe calls are made.
    int report[2];
    // O_CLOEXEC makes a successful execve close the grandchild's write end, so the read below ends
    // instead of blocking.
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = errno;
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        // The intermediate child leaves at once by _exit, so the grandchild is reparented and
        // never becomes our child.
        if (fork() == 0) {
            execve(program.c_str(), argv.data(), environ);
            const int why = errno;
            (void)!write(report[1], &why, sizeof why);
        }
        _exit(0);
    }
    close(report[1]);
    int why = child < 0 ? errno : 0;
    if (child > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        ssize_t got;
        while ((got = read(report[0], &why, sizeof why)) < 0 && errno == EINTR) {
        }
        // Fewer bytes than an int means nothing was written, so the exec succeeded; a missing
        // program makes the grandchild write ENOENT instead.
        if (got != static_cast<ssize_t>(sizeof why)) why = 0;
    }
    close(report[0]);
    if (error) *error = why;
    return why == 0;
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args, int outputFd,
               int* error) {
    std::vector<char*> argv = ArgumentVector(program, args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno, so *error is 0 on success.
    if (error) *error = rc;
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return -1;
    }
    // A child killed by a signal yields -1, as a failed start does, but with *error left 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        // Empty PATH entries are skipped, not taken as the current directory: with PATH
        // /usr/bin::/bin, /usr/bin is tried, then /bin.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

pid_t StartProcess(const std::string& program, const std::vector<std::string>& args,
                   int* error) {
    std::vector<char*> argv = ArgumentVector(program, args);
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
        // Only wholly decimal names are process ids: self fails because strtoul consumes nothing.
        if (end != e->d_name && *end == '\0') ids.push_back(static_cast<uint32_t>(id));
    }
    closedir(proc);
    std::sort(ids.begin(), ids.end());
    return true;
}

bool ForbidCoreDumps(int* error) {
    const struct rlimit none {0, 0};
    // prctl runs only if setrlimit succeeded, so *error is the errno of the first call that
    // failed.
    if (setrlimit(RLIMIT_CORE, &none) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        if (error) *error = errno;
        return false;
    }
    return true;
}

void TerminateProcess(pid_t pid) {
    // Refused because kill with 0 or a negative pid signals a process group or every process it
    // may reach.
    if (pid <= 0) return;
    if (kill(pid, SIGKILL) == 0) WaitIfChild(pid);
}

}  // namespace sys
