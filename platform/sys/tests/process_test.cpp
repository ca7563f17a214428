/*
 * Checks the process functions against real programs in the system's bin directories: spawning,
 * listing through /proc, reaping, killing, detached starts, output redirection and PATH search.
 */
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace {

bool Listed(pid_t pid) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(sys::EnumProcesses(ids));
    // Relies on EnumProcesses returning the ids sorted.
    return std::binary_search(ids.begin(), ids.end(), static_cast<uint32_t>(pid));
}

void WaitUntilEnded(pid_t pid) {
    // Polls up to 500 times, 10 ms apart, about 5 seconds in all; each Listed call runs
    // EnumProcesses, which also reaps an ended child of ours.
    for (int i = 0; i < 500 && Listed(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// In a child, so that this test process keeps its settings: afterwards no
// core file may be written and the process is not dumpable.
TEST(Process, CoreDumpsCanBeForbidden) {
    // The limits are changed in a forked child; exit code 1, 2 or 3 tells which check failed, and
    // 0 that all passed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int error = 0;
        if (!sys::ForbidCoreDumps(&error)) _exit(1);
        rlimit core{};
        if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) _exit(2);
        _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Process, StartsListsAndTerminates) {
    int error = -1;
    const pid_t pid = sys::StartProcess("/bin/sleep", {"30"}, &error);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(Listed(getpid()));
    EXPECT_TRUE(Listed(pid));

    sys::TerminateProcess(pid);
    // No polling is needed: TerminateProcess has already waited for the killed child, so it is
    // gone from /proc.
    EXPECT_FALSE(Listed(pid));
}

TEST(Process, AChildThatEndsLeavesTheTable) {
    const pid_t pid = sys::StartProcess("/bin/true", {}, nullptr);
    ASSERT_GT(pid, 0);
    WaitUntilEnded(pid);
    // A zombie keeps its /proc entry until it is reaped, so this holds only because EnumProcesses
    // reaps recorded children.
    EXPECT_FALSE(Listed(pid)) << "an ended child must be reaped, not left a zombie";
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    // No shell: quotes, semicolons and $ stay as typed.
    const std::string marker = ::testing::TempDir() + "process_arg_test";
    std::remove(marker.c_str());
    const pid_t pid = sys::StartProcess("/usr/bin/touch", {marker}, nullptr);
    ASSERT_GT(pid, 0);
    WaitUntilEnded(pid);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    std::remove(marker.c_str());

    // Through a shell this name would be split at the space, cut at the semicolon and have its
    // substitution run; passed as one argument, it names one file.
    const std::string odd = ::testing::TempDir() + "a b;$(false)\"x";
    const pid_t pid2 = sys::StartProcess("/usr/bin/touch", {odd}, nullptr);
    ASSERT_GT(pid2, 0);
    WaitUntilEnded(pid2);
    EXPECT_EQ(access(odd.c_str(), F_OK), 0);
    std::remove(odd.c_str());
}

TEST(Process, MissingProgramFailsWithItsError) {
    int error = 0;
    EXPECT_EQ(sys::StartProcess("/nonexistent/vlproc", {"x"}, &error), 0);
    // The failed exec is expected to be reported at once as ENOENT, not as a child that starts and
    // exits.
    EXPECT_EQ(error, ENOENT);
}

TEST(Process, DetachedProgramIsNeverOurChild) {
    const std::string marker = ::testing::TempDir() + "detached-" + std::to_string(getpid());
    int error = -1;
    ASSERT_TRUE(sys::StartDetached("/bin/touch", {marker}, &error));
    EXPECT_EQ(error, 0);
    // The intermediate child is reaped already; the program itself is not ours.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    // The grandchild runs on its own time, so the file is polled for up to about 5 seconds.
    for (int i = 0; i < 500 && access(marker.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(unlink(marker.c_str()), 0);

    EXPECT_FALSE(sys::StartDetached("/no/such/program", {}, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(Process, RunAndWaitGivesTheExitStatusAndOutput) {
    const std::string out = ::testing::TempDir() + "run-" + std::to_string(getpid());
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    int error = -1;
    EXPECT_EQ(sys::RunAndWait("/bin/echo", {"hello"}, fd, &error), 0);
    EXPECT_EQ(sys::RunAndWait("/bin/false", {}, fd, &error), 1);
    EXPECT_EQ(sys::RunAndWait("/no/such/program", {}, fd, &error), -1);
    EXPECT_NE(error, 0);
    close(fd);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    // /bin/false writes nothing, so the file's first line is the one echo wrote.
    EXPECT_EQ(line, "hello");
    unlink(out.c_str());
    EXPECT_EQ(sys::FindProgramOnPath("sh").empty(), false);
    EXPECT_EQ(sys::FindProgramOnPath("no-such-program-here"), "");
}

}  // namespace
