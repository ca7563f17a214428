// The job process end to end: vlproc runs a configuration copy (the test
// system into an HTML archive) while a small listener stands in for the
// console's monitor window and decodes the records it receives.
#include "program_dir.h"
#include "job_leftovers.h"
#include "job_progress.h"
#include "run_program.h"
#include "window_channel.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {


// Binary mode keeps the CRLF line ends that the configuration and the messages are built with.
void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Builds one section as a bracketed header, a system code line, a database line, three empty lines
// and a closing 0. An UNSELECTED side passes an empty database.
std::string Page(const std::string& section, const std::string& code, const std::string& database) {
    return "[" + section + "]\r\n" + code + "\r\n" + database + "\r\n\r\n\r\n\r\n0\r\n";
}

// A configuration copy that migrates mail from the test system into an
// HTML archive.
std::string Configuration(const fs::path& in, const fs::path& out) {
    std::string c = "[Migrating]\r\n1 0 0 0\r\n";
    // Only mail is migrated: the test system is the source, read from `in`, and the HTML archive
    // is the target, written to `out`. Every other side is UNSELECTED.
    c += Page("EmailFrom", "DUMMY", in.string()) + Page("EmailTo", "HTML", out.string());
    for (const char* s : {"ABFrom", "ABTo", "CalFrom", "CalTo", "TaskFrom", "TaskTo"})
        c += Page(s, "UNSELECTED", "");
    for (const char* s : {"FolderConvert", "ContactConvert", "CalendarConvert", "TaskConvert",
                          "FolderExclude", "FolderMap", "TranslationTable", "BatchData",
                          "SwitchData"})
        c += std::string("[") + s + "]\r\n";
    return c + "[ScheduleData]\r\n-1.00000,-1.00000,-1.00000,-1.00000\r\n";
}

// The date's seconds are "0" followed by n, so they form a valid time only for n from 0 to 9;
// SetUp uses 1 to 3.
std::string Message(int n) {
    return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Item " +
           std::to_string(n) + "\r\nDate: Mon, 6 Jan 2020 10:00:0" + std::to_string(n) +
           " +0000\r\nMessage-ID: <i" + std::to_string(n) +
           "@example.com>\r\n\r\nText " + std::to_string(n) + ".\r\n";
}

class VlprocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep concurrent runs and the tests of one run in separate
        // roots.
        root_ = fs::path(::testing::TempDir()) / ("vlproc-" + std::to_string(getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears a root kept by an earlier failed run, because TearDown leaves the root in place
        // on failure.
        fs::remove_all(root_);
        fs::create_directories(root_ / "in/Inbox");
        fs::create_directories(root_ / "temp/VLProc0");
        // The job directory is marked here, unlike the mine and VLProc7 directories of the removal
        // test, which hold the same configuration but must keep it when the job ends.
        ASSERT_TRUE(sys::MarkJobDirectory((root_ / "temp/VLProc0").string()));
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "out");
        for (int n = 1; n <= 3; ++n)
            Write(root_ / "in/Inbox" / (std::string("m").append(std::to_string(n)) + ".eml"), Message(n));
        Write(root_ / "temp/VLProc0/test.vld", Configuration(root_ / "in", root_ / "out"));
        instance_ = getpid();
        int error = 0;
        // The monitor's title carries instance_, the same number Start passes as vlproc's last
        // argument, so the job's records reach this window.
        monitor_ = sys::Window::Create("Velmora Migration Monitor " + std::to_string(instance_), &error);
        ASSERT_TRUE(monitor_) << error;
    }
    void TearDown() override {
        // On failure the root is kept, so the job directory, the logs and the output can be
        // inspected.
        if (!HasFailure()) fs::remove_all(root_);
    }

    // vlproc on `configuration` (the console's copy in its job directory
    // unless given).
    pid_t Start(fs::path configuration = {}) {
        if (configuration.empty()) configuration = root_ / "temp/VLProc0/test.vld";
        const std::string program = kProgramDir + "/vlproc";
        // The arguments are the configuration, the work directory with a trailing slash, the
        // configuration's file name, "0" and the instance. `args` outlives the spawn, so the char
        // pointers taken from it stay valid.
        std::vector<std::string> args = {program, configuration.string(), (root_ / "work").string() + "/",
                                         configuration.filename().string(), "0", std::to_string(instance_)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. On failure the returned pid stays 0.
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }

    fs::path root_;
    int instance_ = 0;
    std::unique_ptr<sys::Window> monitor_;
};

TEST_F(VlprocTest, ReportsProgressTotalsAndCompletionAndWritesItsResultFile) {
    const pid_t pid = Start();
    std::vector<JobProgress> records;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls for the child's exit between dispatches. Each Dispatch waits at most 50 ms, so the
    // exit is noticed within about that long, and the whole run is capped at 60 seconds.
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
        monitor_->Dispatch(
            [&](const sys::CopyDataMessage& m) {
                ASSERT_EQ(m.dwData, sys::WM_COPYDATA);
                // The exact size check is what makes the memcpy into a JobProgress stay in bounds.
                ASSERT_EQ(m.bytes.size(), sizeof(JobProgress));
                JobProgress r;
                std::memcpy(&r, m.bytes.data(), sizeof r);
                EXPECT_EQ(r.ProcessId, static_cast<uint32_t>(m.senderPid));
                // A NUL inside each fixed array keeps the strcmp on Folder below within the
                // record.
                EXPECT_NE(std::memchr(r.Folder, 0, sizeof r.Folder), nullptr);
                EXPECT_NE(std::memchr(r.DatabaseUser, 0, sizeof r.DatabaseUser), nullptr);
                records.push_back(r);
            },
            50);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_FALSE(records.empty());
    for (const JobProgress& r : records) EXPECT_EQ(r.ProcessId, static_cast<uint32_t>(pid));
    const auto find = [&](int32_t s) {
        return std::find_if(records.begin(), records.end(),
                            [&](const JobProgress& r) { return r.Status == s; });
    };
    // Expects an Inbox progress record with EntryCount 3, one entry for each message SetUp wrote.
    const auto progress = std::find_if(records.begin(), records.end(), [](const JobProgress& r) {
        return r.Status == JOB_PROGRESS && std::strcmp(r.Folder, "Inbox") == 0;
    });
    ASSERT_NE(progress, records.end());
    EXPECT_EQ(progress->Kind, KIND_EMAIL);
    EXPECT_EQ(progress->EntryCount, 3);
    const auto totals = find(JOB_TOTALS);
    ASSERT_NE(totals, records.end());
    EXPECT_EQ(totals->Kind, KIND_EMAIL);
    EXPECT_EQ(totals->EntryIndex, 3);
    EXPECT_EQ(totals->Skipped, 0);
    const auto completed = find(JOB_COMPLETED);
    ASSERT_NE(completed, records.end());
    EXPECT_EQ(completed->FolderIndex, 1);
    // Beyond finding a completion record, it must also be the last record received.
    EXPECT_EQ(records.back().Status, JOB_COMPLETED) << "completion is the last record";

    std::ifstream result(root_ / "temp/VLProc0/job0.dat");
    ASSERT_TRUE(result) << "no job0.dat";
    std::vector<std::string> lines;
    for (std::string line; std::getline(result, line);) lines.push_back(line);
    const auto object0 = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("Object 0:", 0) == 0; });
    ASSERT_NE(object0, lines.end());
    // The offset of 10 steps over the 9-character "Object 0:" and one more character; atoi then
    // reads the count, 3 here.
    EXPECT_EQ(std::atoi(object0->c_str() + 10), 3);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Folder: Inbox{{3,0,0"), lines.end());
    EXPECT_TRUE(fs::exists(root_ / "out/kxindex.htm"));
    // The log lies under the work directory in a folder named after the configuration's stem:
    // test.vld gives work/test.
    std::ifstream jobLog(root_ / "work/test/vllog-1.html");
    ASSERT_TRUE(jobLog) << "the job log";
    const std::string logText((std::istreambuf_iterator<char>(jobLog)), {});
    // Each folder's counts, so the report's figures can be traced.
    EXPECT_NE(logText.find("VL Info: Folder Inbox -&gt; Inbox: 3 items; converted 3, duplicate 0"),
              std::string::npos)
        << logText;
    EXPECT_TRUE(fs::exists(root_ / "work/vlmaster.log")) << "the master log";
    EXPECT_FALSE(fs::exists(root_ / "temp/VLProc0/test.vld")) << "the copy holds passwords";
}

// A job ended by SIGTERM (its console gone, or a kill) removes only what it
// made: in the console's job directory the copy and what the job put there;
// run by hand on a configuration in a directory of the user's, even one
// named like a job directory, neither the configuration nor the other files
// there, and its own work directory goes.
TEST_F(VlprocTest, AnEndedJobRemovesOnlyWhatItMade) {
    // TMPDIR points here during the cases, so whatever vlproc puts there can be checked for being
    // gone.
    const fs::path temp = root_ / "tmp";
    fs::create_directories(temp);
    for (const char* mine : {"mine", "VLProc7"}) {
        fs::create_directories(root_ / mine);
        Write(root_ / mine / "test.vld", Configuration(root_ / "in", root_ / "out"));
    }
    const struct {
        const char* name;
        fs::path configuration;
        bool removed;  // the configuration and the file beside it
    } cases[] = {
        {"console job directory", root_ / "temp/VLProc0/test.vld", true},
        {"user's directory", root_ / "mine/test.vld", false},
        {"user's directory named VLProc7", root_ / "VLProc7/test.vld", false},
    };
    // The old value is copied to a string before setenv, which can invalidate the pointer getenv
    // returned.
    const char* oldTemp = std::getenv("TMPDIR");
    const std::string restore = oldTemp ? oldTemp : "";
    setenv("TMPDIR", temp.c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path beside = c.configuration.parent_path() / "beside.txt";
        Write(beside, "another file");
        // Removing the previous case's log makes the wait below see only this run's log.
        fs::remove_all(root_ / "work/test");
        const pid_t pid = Start(c.configuration);
        // Nobody takes the records, so the job waits on its first one, once
        // it has read its configuration and opened its log.
        bool running = false;
        // Waits up to 500 × 20 ms = 10 s for the log, which shows the job has got as far as its
        // first record.
        for (int i = 0; i < 500 && !(running = fs::exists(root_ / "work/test/vllog-1.html")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(running);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        // Exit code 1 means vlproc handled SIGTERM and exited itself, rather than dying by the
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // Only the console's marked job directory loses its configuration copy and the file beside
        // it; a user's directory keeps both.
        EXPECT_EQ(fs::exists(c.configuration), !c.removed);
        EXPECT_EQ(fs::exists(beside), !c.removed);
        EXPECT_TRUE(fs::is_empty(temp)) << "the job's own work directory stays";
    }
    // Restores TMPDIR, or unsets it when it was not set before, so later tests see the original
    // environment.
    if (oldTemp) setenv("TMPDIR", restore.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(VlprocTest, AKilledJobLeavesNoWindowBehind) {
    // Nobody takes the records, so the job waits on its first one.
    const pid_t pid = Start();
    // The job's own window is titled with its pid.
    const std::string title = "VL Process " + std::to_string(pid);
    bool seen = false;
    // Waits up to 250 × 20 ms = 5 s for the window to appear.
    for (int i = 0; i < 250 && !(seen = sys::FindWindow(title)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(seen);
    // SIGKILL cannot be caught, so the window must be gone without any cleanup run by the job
    // itself.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(sys::FindWindow(title));
}

}  // namespace
