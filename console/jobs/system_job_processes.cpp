/*
 * Supplies the job runner's clock and process control: jobs start directly or, with an account
 * given, forked and switched to that user. Those children are tracked in asUserChildren_, reaped
 * by List, and killed and reaped by Terminate.
 */
#include "system_job_processes.h"

#include "job_leftovers.h"
#include "ole_date.h"
#include "process.h"
#include "window_channel.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <thread>

long long SystemJobClock::Now() {
    return static_cast<long long>(std::time(nullptr));
}

double SystemJobClock::OleNow() {
    return OleDateFromUnix(Now());
}

void SystemJobClock::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

SystemJobProcesses::SystemJobProcesses(const JobAccount& account) : account_(account) {
    // A user the lookup does not find leaves user_ empty, and every later start for that account
    // fails.
    if (account_.given()) user_ = LookUpJobUser(account_.user);
    // Each job ends when this process ends; the job checks that the
    // process that started it is still this one.
    setenv(sys::kConsolePidVariable, std::to_string(getpid()).c_str(), 1);
}

uint32_t SystemJobProcesses::Start(const std::string& program, const std::vector<std::string>& args,
                                   int* error) {
    if (account_.given()) return StartAsUser(program, args, error);
    // sys::StartProcess puts the program in front itself.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return static_cast<uint32_t>(sys::StartProcess(program, rest, error));
}

uint32_t SystemJobProcesses::StartAsUser(const std::string& program,
                                         const std::vector<std::string>& args, int* error) {
    // An account whose user was not found fails with ENOENT and pid 0.
    if (!user_) {
        *error = ENOENT;
        return 0;
    }
    const uid_t uid = user_->uid;
    const gid_t gid = user_->gid;
    const char* name = user_->name.c_str();
    // argv is built before fork so the child allocates nothing.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        *error = errno;
        return 0;
    }
    // In the child, groups are set first, then the group, then the user: once setuid drops
    // privileges the other two calls would fail. Any failure exits with 127.
    if (pid == 0) {
        // Only async-signal-safe calls from here on but for initgroups, which
        // the single-threaded console can afford.
        if (initgroups(name, gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // Kept so List can reap it and Terminate can kill it.
    asUserChildren_.insert(pid);
    return static_cast<uint32_t>(pid);
}

bool SystemJobProcesses::List(std::vector<uint32_t>& ids) {
    for (auto it = asUserChildren_.begin(); it != asUserChildren_.end();) {
        const pid_t r = waitpid(*it, nullptr, WNOHANG);
        // A child that exited (waitpid returns its pid) or is no longer ours (ECHILD) is dropped;
        // one still running stays.
        it = (r == *it || (r < 0 && errno == ECHILD)) ? asUserChildren_.erase(it) : std::next(it);
    }
    return sys::EnumProcesses(ids);
}

bool SystemJobProcesses::WindowExists(const std::string& title) {
    // A job started as another user owns its window as that user.
    return sys::FindWindow(title, user_ ? user_->uid : sys::kNoOtherUser);
}

void SystemJobProcesses::Terminate(uint32_t pid) {
    const pid_t p = static_cast<pid_t>(pid);
    // erase returning 1 means the process was started as the user: it is killed, then waited for
    // so no zombie remains.
    if (asUserChildren_.erase(p)) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
        return;
    }
    sys::TerminateProcess(p);
}
