/*
 * Starts real processes through SystemJobProcesses and watches them through its List. A job
 * started under an account runs as that account's user and is reaped once it ends. Terminate ends
 * a job, and a program that does not exist fails with ENOENT.
 */
#include "system_job_processes.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A failing List is reported as a test failure, and the pid then counts as not running.
bool Running(SystemJobProcesses& processes, uint32_t pid) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(processes.List(ids));
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

// Polls up to 200 times at 10 ms, about two seconds, then returns without failing; the caller
// checks the result.
void WaitUntilEnded(SystemJobProcesses& processes, uint32_t pid) {
    for (int i = 0; i < 200 && Running(processes, pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(SystemJobProcesses, JobRunsAsTheAccountsUserAndIsReaped) {
    const passwd* nobody = getpwnam("nobody");
    // Starting a job as another user needs root, so the test is skipped otherwise.
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and a user \"nobody\"";
    const uid_t nobodyUid = nobody->pw_uid;
    const fs::path dir = fs::temp_directory_path() / ("velmora-asuser-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Full permissions let the job, running as nobody, create its file here.
    fs::permissions(dir, fs::perms::all);
    const std::string file = (dir / "made-by-job").string();

    JobAccount account{"nobody", "", "never-used"};
    SystemJobProcesses processes(account);
    int error = 0;
    const uint32_t pid = processes.Start("/usr/bin/touch", {"/usr/bin/touch", file}, &error);
    ASSERT_NE(pid, 0u) << error;
    WaitUntilEnded(processes, pid);
    EXPECT_FALSE(Running(processes, pid));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A file owned by nobody shows that the job ran as the account's user.
    EXPECT_EQ(st.st_uid, nobodyUid);
    fs::remove_all(dir);
}

TEST(SystemJobProcesses, TerminateEndsAJob) {
    JobAccount none;
    SystemJobProcesses processes(none);
    int error = 0;
    const uint32_t pid = processes.Start("/usr/bin/sleep", {"/usr/bin/sleep", "30"}, &error);
    ASSERT_NE(pid, 0u) << error;
    EXPECT_TRUE(Running(processes, pid));
    processes.Terminate(pid);
    // Checked at once, without waiting, so Terminate must have ended the process before it
    // returns.
    EXPECT_FALSE(Running(processes, pid));
    EXPECT_EQ(processes.Start("/no/such/program", {"/no/such/program"}, &error), 0u);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
