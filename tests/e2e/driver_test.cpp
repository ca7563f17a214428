// Whole jobs through vlrun, with the test system on both sides: folders of
// .eml files read through the codec and written back by the MIME writer.
#include "file_bytes.h"
#include "program_dir.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The MIME oracle script. EveryItemArrivesWithEqualParts fails when it is not readable and
// otherwise hands its path to compare_messages.py.
const std::string kOracle = std::string(VELMORA_SOURCE_DIR) + "/tests/peers/mime_oracle.py";

// Builds one CRLF message numbered n. Even n gives plain text; odd n gives multipart/mixed with a
// base64 attachment named data<n>.bin. With the fixture's numbers, m1, m3 and m5 carry
// attachments, while m2, m4 and old.eml (n=6) are plain. DateRangeAndTranslation relies on the
// default To address.
std::string Message(int n, const std::string& date, const std::string& to = "bob@example.com") {
    std::string m = "From: Ann Example <ann@example.com>\r\n"
                    "To: Bob <" + to + ">\r\n"
                    "Subject: Message " + std::to_string(n) + "\r\n"
                    "Date: " + date + "\r\n"
                    "Message-ID: <m" + std::to_string(n) + "@example.com>\r\n"
                    "MIME-Version: 1.0\r\n";
    if (n % 2 == 0)
        return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\nBody of message " +
               std::to_string(n) + ".\r\nSecond line.\r\n";
    return m + "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
               "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the attachment.\r\n"
               "--b1\r\nContent-Type: application/octet-stream; name=\"data" + std::to_string(n) +
               ".bin\"\r\nContent-Disposition: attachment; filename=\"data" + std::to_string(n) +
               ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgcICQ==\r\n--b1--\r\n";
}

// Per folder: the counts vlrun printed, by status name.
struct FolderCounts {
    // items and written come from the folder line itself; byStatus holds the counts listed between
    // them.
    int items = 0, written = 0;
    std::map<std::string, int> byStatus;
    // Sums every status count. Tests compare this with items to show each item got exactly one
    // status. A byStatus["x"] lookup that inserts a zero leaves the sum unchanged.
    int Reported() const {
        int n = 0;
        for (const auto& [name, count] : byStatus) n += count;
        return n;
    }
};

// Reads lines such as "Folder Inbox -> Inbox: 5 items; converted 2, …; written 1, failed 1", keyed
// by the source folder name. '.' stops at a line end, so the greedy middle group stays within one
// folder's line and still reaches its last "; written".
std::map<std::string, FolderCounts> ParseCounts(const std::string& output) {
    std::map<std::string, FolderCounts> folders;
    const std::regex line(R"(Folder (\S+) -> \S+: (\d+) items;(.*); written (\d+))");
    const std::regex count(R"(([a-z ]+) (\d+))");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
         it != std::sregex_iterator(); ++it) {
        // operator[] makes the entry for a folder seen for the first time.
        FolderCounts& f = folders[(*it)[1]];
        f.items = std::stoi((*it)[2]);
        f.written = std::stoi((*it)[4]);
        const std::string list = (*it)[3];
        for (auto c = std::sregex_iterator(list.begin(), list.end(), count);
             c != std::sregex_iterator(); ++c) {
            std::string name = (*c)[1];
            name.erase(0, name.find_first_not_of(' '));
            f.byStatus[name] = std::stoi((*c)[2]);
        }
    }
    return folders;
}

// Each test gets its own root under the test temporary directory, named by pid and test name, so
// tests never share files. In it, Inbox holds m1.eml to m5.eml and Archive/2019 holds old.eml.
// Archive itself has no file and is still listed as a folder of its own.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // remove_all clears whatever an earlier run with the same pid and test name left behind.
        root_ = fs::path(::testing::TempDir()) /
                ("driver-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "in/Inbox");
        fs::create_directories(root_ / "in/Archive/2019");
        // Against the date range 2020-01-01 to 2020-08-01, the third (June 2019) and fifth
        // (October 2020) dates fall outside and the other three fall inside.
        const char* dates[] = {"Mon, 6 Jan 2020 10:00:00 +0000", "Tue, 7 Jan 2020 11:30:00 -0500",
                               "Wed, 5 Jun 2019 08:15:00 +0200", "Thu, 9 Jul 2020 23:59:59 +0000",
                               "Fri, 2 Oct 2020 12:00:00 +0530"};
        // The names are m1.eml to m5.eml. The attachment-limit test overwrites m2.eml with its own
        // message.
        for (int n = 1; n <= 5; ++n)
            Write(root_ / "in/Inbox" / (std::string("m").append(std::to_string(n)) + ".eml"), Message(n, dates[n - 1]));
        Write(root_ / "in/Archive/2019/old.eml", Message(6, "Sat, 5 Jan 2019 09:00:00 +0000"));
    }
    void TearDown() override {
        // A failed test keeps its root for inspection.
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Binary mode keeps the CRLF line ends byte for byte. The temporary stream is flushed and
    // closed at the end of the statement, before vlrun reads the file.
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }

    // Runs vlrun over a job file of the base settings and `extra` lines.
    ProgramRun Run(const std::string& extra = "") {
        // DUMMY system 39 on both sides, with input in/, output out/ and the duplicates database
        // at root/migrated.db. That database persists between Run calls within one test, which is
        // how a second run recognises items already migrated. The extra lines follow the base
        // settings.
        const fs::path job = root_ / "job.txt";
        Write(job, "source.system = 39\nsource.tag = DUMMY\nsource.database = " +
                       (root_ / "in").string() + "\ntarget.system = 39\ntarget.tag = DUMMY\n"
                       "target.database = " + (root_ / "out").string() + "\nworkdir = " +
                       (root_ / "work/").string() + "\nduplicates = " +
                       (root_ / "migrated.db").string() + "\n" + extra);
        // The output file collects what vlrun printed. The returned ProgramRun carries exitCode,
        // signal and output.
        return RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    }

    // Run, as a user without the capabilities to read or search any file:
    // root gives them up (kCannotDropCapabilities when it cannot).
    static constexpr int kCannotDropCapabilities = 77;
    // The job file here has no duplicates line, unlike Run's.
    ProgramRun RunWithoutReadingAnyFile(const std::string& extra) {
        const fs::path job = root_ / "job.txt";
        Write(job, "source.system = 39\nsource.tag = DUMMY\nsource.database = " + (root_ / "in").string() +
                       "\ntarget.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() +
                       "\nworkdir = " + (root_ / "work/").string() + "\n" + extra);
        const std::string output = (root_ / "vlrun.log").string();
        const pid_t pid = fork();
        if (pid == 0) {
            // Dropping CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the bounding set limits what
            // a root vlrun gains at execl. With those gone, permissions of none stop root as they
            // stop any user.
            if (geteuid() == 0 && (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 ||
                                   prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0))
                _exit(kCannotDropCapabilities);
            // Standard output and standard error share one file, so output holds both streams in
            // order.
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            const std::string program = kProgramDir + "/vlrun";
            execl(program.c_str(), program.c_str(), job.c_str(), static_cast<char*>(nullptr));
            // 127 tells the parent that execl itself failed.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(output);
        // The exit code is -1 when the child did not exit normally; the signal is 0 unless it was
        // killed by one.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0,
                std::string((std::istreambuf_iterator<char>(in)), {})};
    }

    // Counts .eml files in out/<folder>. The error_code makes a missing folder count 0 instead of
    // throwing.
    size_t Written(const std::string& folder) {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root_ / "out" / folder, ec))
            n += e.path().extension() == ".eml";
        return n;
    }

    fs::path root_;
};

TEST_F(DriverTest, EveryItemArrivesWithEqualParts) {
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto folders = ParseCounts(run.output);
    // The size is checked before any folders[...] lookup, since such a lookup would insert an
    // empty entry and change the count.
    ASSERT_EQ(folders.size(), 3u) << run.output;  // Archive, Archive^2019, Inbox
    EXPECT_EQ(folders["Inbox"].byStatus["converted"], 5);
    EXPECT_EQ(folders["Archive^2019"].written, 1);
    // No item may go without a status, nor be counted twice.
    for (const auto& [name, f] : folders) EXPECT_EQ(f.Reported(), f.items) << name;
    EXPECT_EQ(Written("Inbox"), 5u);

    if (access(kOracle.c_str(), R_OK) != 0) FAIL() << "no " << kOracle;
    // compare_messages.py gets the oracle plus the input and output Inbox directories. Exit 0 is
    // what the test takes as every message arriving with equal parts.
    const ProgramRun check = RunProgram(
        "/usr/bin/env", {"python3", std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/compare_messages.py",
                         kOracle, (root_ / "in/Inbox").string(), (root_ / "out/Inbox").string()},
        (root_ / "compare.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The second run uses the same migrated.db. All five Inbox items are reported duplicate, nothing
// new is written, and the first run's five files stay.
TEST_F(DriverTest, ASecondRunFindsEveryItemMigrated) {
    ASSERT_EQ(Run().exitCode, 0);
    const ProgramRun again = Run();
    ASSERT_EQ(again.exitCode, 0) << again.output;
    auto folders = ParseCounts(again.output);
    EXPECT_EQ(folders["Inbox"].byStatus["duplicate"], 5);
    EXPECT_EQ(folders["Inbox"].written, 0);
    EXPECT_EQ(Written("Inbox"), 5u);
}

TEST_F(DriverTest, ARunAfterACrashLosesNothingAndRepeatsNothing) {
    // The target kills the whole job when it is given its third item.
    const ProgramRun crashed = Run("convert = Inbox\nswitches = /DUMMYKILL^3^\n");
    // The kill comes at the third item, so two files were written before it.
    EXPECT_EQ(crashed.signal, SIGKILL) << crashed.output;
    EXPECT_EQ(Written("Inbox"), 2u);

    // The rerun finds the two written items in the duplicates database and converts only the other
    // three: five files, none repeated.
    const ProgramRun rerun = Run("convert = Inbox\n");
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    auto folders = ParseCounts(rerun.output);
    EXPECT_EQ(folders["Inbox"].byStatus["duplicate"], 2);
    EXPECT_EQ(folders["Inbox"].byStatus["converted"], 3);
    EXPECT_EQ(Written("Inbox"), 5u);
}

TEST_F(DriverTest, DateRangeAndTranslation) {
    const ProgramRun run = Run("convert = Inbox\nmail.from = 2020-01-01\nmail.to = 2020-08-01\n"
                               "translate = bob@example.com => robert@example.org\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto folders = ParseCounts(run.output);
    EXPECT_EQ(folders["Inbox"].byStatus["out of range"], 2);  // June 2019, October 2020
    EXPECT_EQ(folders["Inbox"].byStatus["converted"], 3);
    EXPECT_EQ(folders["Inbox"].Reported(), 5);
    // Only the three in-range messages were written. Each must carry the translated address and
    // none the original.
    for (const auto& e : fs::directory_iterator(root_ / "out/Inbox")) {
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("robert@example.org"), std::string::npos) << e.path();
        EXPECT_EQ(text.find("bob@example.com"), std::string::npos) << e.path();
    }
}

// The refused item was read, not passed over: it counts among the items
// converted and failed, never among those skipped.
TEST_F(DriverTest, ARefusedItemStaysUnmarkedAndConvertsLater) {
    const ProgramRun run = Run("convert = Inbox\nswitches = /DUMMYREFUSE^2^\n");
    // Four items written and one refused gives exit code 5.
    ASSERT_EQ(run.exitCode, 5) << "a job with an item not written fails\n" << run.output;
    EXPECT_NE(run.output.find("written 4, failed 1"), std::string::npos) << run.output;
    auto folders = ParseCounts(run.output);
    EXPECT_EQ(folders["Inbox"].byStatus["skipped"], 0);
    EXPECT_EQ(folders["Inbox"].byStatus["converted"], 5);
    EXPECT_EQ(Written("Inbox"), 4u);

    // The refused item was not recorded as migrated, so the rerun converts exactly it and finds
    // the other four as duplicates.
    auto again = ParseCounts(Run("convert = Inbox\n").output);
    EXPECT_EQ(again["Inbox"].byStatus["converted"], 1);
    EXPECT_EQ(again["Inbox"].byStatus["duplicate"], 4);
    EXPECT_EQ(Written("Inbox"), 5u);
}

// A record with a field the reader does not know is damaged: a failed item,
// its file and the field named, and the job does not end complete.
TEST_F(DriverTest, ARecordWithAnUnknownFieldIsAFailedItem) {
    // A JSON record beside the five .eml files. It becomes the one unreadable item, while the five
    // messages are still written.
    Write(root_ / "in/Inbox/r1.json", R"({"Subject": "Draft", "Subjekt": "typo"})");
    const ProgramRun run = Run("convert = Inbox\n");
    EXPECT_EQ(run.exitCode, 5) << run.output;
    EXPECT_NE(run.output.find("Job failed"), std::string::npos) << run.output;
    auto folders = ParseCounts(run.output);
    EXPECT_EQ(folders["Inbox"].byStatus["unreadable"], 1) << run.output;
    EXPECT_EQ(folders["Inbox"].byStatus["skipped"], 0);
    EXPECT_EQ(folders["Inbox"].written, 5);
    std::ifstream log(root_ / "work/vlmaster.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("VL Error: record " + (root_ / "in/Inbox/r1.json").string() +
                        " not read: unknown field \"Subjekt\""),
              std::string::npos)
        << text;
}

TEST_F(DriverTest, AFullTargetStopsTheJob) {
    const ProgramRun run = Run("switches = /DUMMYFULL^2^\n");
    // Exit code 4 is the stopped job, distinct from the 5 of a job with failed items.
    EXPECT_EQ(run.exitCode, 4) << run.output;  // stopped
    auto folders = ParseCounts(run.output);
    // Archive (empty) and Archive^2019 (one item) come first; the third item
    // given stops the job inside Inbox.
    EXPECT_EQ(folders["Archive^2019"].written, 1);
    EXPECT_EQ(folders["Inbox"].written, 1);
    EXPECT_EQ(folders["Inbox"].byStatus["skipped"], 0) << "the refused item is no item passed over";
    EXPECT_NE(run.output.find("Folder Inbox -> Inbox: 5 items; converted 2,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 1, failed 1"), std::string::npos) << run.output;
    // Only the two items handed over before the stop get a status, although Inbox holds five.
    EXPECT_EQ(folders["Inbox"].Reported(), 2) << "the folder ends at the stop answer";
}

// A mail whose attachment is over the job's limit is passed over and counted
// as skipped, with the attachment named; the mails after it are read, and a
// re-run passes it over again and reads on.
TEST_F(DriverTest, AMailOverTheAttachmentLimitIsSkippedAndTheNextOnesRead) {
    // Replaces m2.eml with a message whose attachment has 3000 bytes. With maxattach = 1 (logged
    // as 1 KB) it is over the limit.
    Write(root_ / "in/Inbox/m2.eml",
          "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: Big\r\n"
          "Date: Tue, 7 Jan 2020 11:30:00 -0500\r\nMessage-ID: <big@example.com>\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
          "Too big.\r\n--b1\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
          "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" + std::string(3000, 'x') +
              "\r\n--b1--\r\n");
    // The second run must skip the big mail again, since it was never recorded, and find the other
    // four as duplicates.
    for (const int run : {1, 2}) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProgramRun job = Run("convert = Inbox\nmaxattach = 1\n");
        ASSERT_EQ(job.exitCode, 0) << job.output;
        auto folders = ParseCounts(job.output);
        EXPECT_EQ(folders["Inbox"].byStatus["skipped"], 1) << job.output;
        EXPECT_EQ(folders["Inbox"].byStatus[run == 1 ? "converted" : "duplicate"], 4) << job.output;
        EXPECT_EQ(folders["Inbox"].Reported(), 5);
        EXPECT_EQ(Written("Inbox"), 4u);
    }
    std::ifstream log(root_ / "work/vlmaster.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    // The log names the attachment, its size and the limit.
    EXPECT_NE(text.find("attachment \"big.bin\" has 3000 bytes, over the limit of 1 KB"), std::string::npos)
        << text;
}

// A source folder that exists and cannot be read fails the job with its
// path and the system's reason: the database at logon, a folder below it
// as a failed item. Root reads any folder; it runs vlrun without the
// capabilities that let it.
TEST_F(DriverTest, AnUnreadableSourceFolderFailsTheJobWithItsPathAndReason) {
    struct Case {
        const char* name;
        fs::path unreadable;
        const char* extra;
        int exitCode;
        std::string message;
    };
    // Taking the database away fails logon with exit 1. Taking one folder below it fails that
    // folder as an item, giving exit 5.
    const Case cases[] = {
        {"the database", root_ / "in", "", 1,
         "the test system's folder " + (root_ / "in").string() + " cannot be read: Permission denied"},
        {"a folder", root_ / "in/Archive", "", 5,
         "folder " + (root_ / "in/Archive").string() + " not listed: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(c.unreadable, fs::perms::none);
        const ProgramRun run = RunWithoutReadingAnyFile(c.extra);
        // Permissions are restored before any check, so a failed expectation still leaves the tree
        // removable and the next case starting from readable folders.
        fs::permissions(c.unreadable, fs::perms::owner_all);
        // A root that cannot give up the capabilities would read the folder anyway, so the case
        // cannot be tested.
        if (run.exitCode == kCannotDropCapabilities) GTEST_SKIP() << "root cannot give up reading any file here";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output.find("Job completed"), std::string::npos) << run.output;
        std::ifstream log(root_ / "work/vlmaster.log");
        const std::string text((std::istreambuf_iterator<char>(log)), {});
        // The message is searched for in both output and log, since the two cases report in
        // different places.
        EXPECT_NE((run.output + text).find(c.message), std::string::npos) << run.output << text;
    }
}

TEST_F(DriverTest, ExcludedFoldersAndTheFolderMap) {
    const ProgramRun run = Run("exclude = Archive\nmap = Inbox => Kept^Mail\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto folders = ParseCounts(run.output);
    // Excluding Archive also drops Archive/2019, so only Inbox is listed.
    EXPECT_EQ(folders.size(), 1u) << "Archive and the folder below it are excluded";
    // Folder names use ^ between levels (Archive^2019 is in/Archive/2019), so Kept^Mail lands in
    // out/Kept/Mail.
    EXPECT_EQ(Written("Kept/Mail"), 5u);
}

TEST_F(DriverTest, ASystemWithoutAModuleIsRefusedClearly) {
    Write(root_ / "job2.txt", "source.system = 40\ntarget.system = 39\nworkdir = " +
                                  (root_ / "work/").string() + "\n");
    const ProgramRun run =
        RunProgram(kProgramDir + "/vlrun", {(root_ / "job2.txt").string()}, (root_ / "r.log").string());
    // A system with no module gives exit code 3.
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.output.find("system 40 is not served by a module"), std::string::npos) << run.output;
}

// A logon that fails names the system, the database and what went wrong,
// on the error stream; a relative database path is taken from the directory
// vlrun runs in.
TEST_F(DriverTest, AFailedLogonNamesTheDatabaseAndARelativePathIsFound) {
    const std::string missing = (root_ / "no-such-folder").string();
    Write(root_ / "job2.txt", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + missing +
                                  "\ntarget.system = 39\ntarget.database = " + (root_ / "out").string() +
                                  "\nworkdir = " + (root_ / "work/").string() + "\n");
    // The plain run and the --folders run must both fail and name the missing database the same
    // way.
    for (const std::vector<std::string>& args : {std::vector<std::string>{(root_ / "job2.txt").string()},
                                                 {"--folders", (root_ / "job2.txt").string()}}) {
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", args, (root_ / "r.log").string());
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("unable to log on to the source system DUMMY with the database " + missing +
                                  ": the database, path, file or server cannot be used (result 3)"),
                  std::string::npos)
            << run.output;
    }

    // A Notes client without its notes.ini: the log names the file looked for.
    Write(root_ / "notes.txt", "source.system = 5\nsource.tag = NOTES\nsource.database = mail.nsf\n"
                               "target.system = 39\ntarget.database = out\nworkdir = " +
                                   (root_ / "notes-work/").string() + "\n");
    const char* appData = getenv("VELMORA_APPDATA");
    const std::string savedAppData = appData ? appData : "";
    // The variable is process-wide. It is restored straight after the run, before any check, so
    // later tests see the original value.
    setenv("VELMORA_APPDATA", (root_ / "no-client").c_str(), 1);
    const ProgramRun notes =
        RunProgram(kProgramDir + "/vlrun", {(root_ / "notes.txt").string()}, (root_ / "r.log").string());
    if (appData) setenv("VELMORA_APPDATA", savedAppData.c_str(), 1);
    else unsetenv("VELMORA_APPDATA");
    EXPECT_EQ(notes.exitCode, 1) << notes.output;
    EXPECT_NE(notes.output.find("the log is " + (root_ / "notes-work/vlmaster.log").string()), std::string::npos)
        << notes.output;
    std::ifstream in(root_ / "notes-work/vlmaster.log");
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    // The path looked for is VELMORA_APPDATA followed by Velmora/Notes/notes.ini.
    EXPECT_NE(log.find("the Notes client cannot start: " + (root_ / "no-client/Velmora/Notes/notes.ini").string() +
                       " does not exist"),
              std::string::npos)
        << log;

    // A calendar job reads the calendar without being told the reader's type.
    Write(root_ / "calendar.txt", "datatype = 2\nsource.system = 16\nsource.tag = VCS\nsource.database = " +
                                      std::string(VELMORA_SOURCE_DIR) + "/examples/calendar/team.ics\n"
                                      "target.system = 39\ntarget.database = " + (root_ / "calendar").string() +
                                      "\nworkdir = " + (root_ / "calendar-work/").string() + "\n");
    const ProgramRun calendar =
        RunProgram(kProgramDir + "/vlrun", {(root_ / "calendar.txt").string()}, (root_ / "r.log").string());
    EXPECT_EQ(calendar.exitCode, 0) << calendar.output;
    EXPECT_NE(calendar.output.find("Folder Calendar -> Calendar: 2 items; converted 2"), std::string::npos)
        << calendar.output;

    // A changed occurrence goes with its series: counted as skipped, and the
    // log says why.
    Write(root_ / "changed.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:s1@example.com\r\n"
          "DTSTAMP:20200101T090000Z\r\nDTSTART:20200106T090000Z\r\nDTEND:20200106T093000Z\r\n"
          "RRULE:FREQ=WEEKLY;COUNT=4\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:s1@example.com\r\n"
          "DTSTAMP:20200101T090000Z\r\nRECURRENCE-ID:20200113T090000Z\r\nDTSTART:20200113T100000Z\r\n"
          "DTEND:20200113T103000Z\r\nSUMMARY:Weekly moved\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    Write(root_ / "changed.txt", "datatype = 2\nsource.system = 16\nsource.tag = VCS\nsource.database = " +
                                     (root_ / "changed.ics").string() + "\ntarget.system = 39\ntarget.database = " +
                                     (root_ / "changed").string() + "\nworkdir = " +
                                     (root_ / "changed-work/").string() + "\n");
    const ProgramRun changed =
        RunProgram(kProgramDir + "/vlrun", {(root_ / "changed.txt").string()}, (root_ / "r.log").string());
    EXPECT_NE(changed.output.find("converted 1, duplicate 0, out of range 0, marker filtered 0, subject filtered 0, "
                                  "deleted in source 0, skipped 1"),
              std::string::npos)
        << changed.output;
    std::ifstream changedLog(root_ / "changed-work/vlmaster.log");
    const std::string changedText((std::istreambuf_iterator<char>(changedLog)), {});
    EXPECT_NE(changedText.find("VL Info: the changed occurrence of 2020-01-13 09:00:00 goes with its series"),
              std::string::npos)
        << changedText;

    // Relative paths, with no tag and no duplicates line. They resolve only because vlrun starts
    // in root_, where in/ holds the fixture's messages.
    Write(root_ / "job3.txt", "source.system = 39\nsource.database = in\ntarget.system = 39\n"
                              "target.database = out\nworkdir = work/\n");
    const fs::path before = fs::current_path();
    // The working directory is process-wide, so it is restored right after the run and before the
    // checks.
    fs::current_path(root_);
    const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {"job3.txt"}, (root_ / "r.log").string());
    fs::current_path(before);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Written("Inbox"), 5u) << run.output;
}

// Each tool given an input that is not there names it, fails, and writes
// nothing where its output would have gone.
TEST_F(DriverTest, ToolsRefuseAMissingInputAndWriteNothing) {
    const std::string missing = (root_ / "missing").string();
    const std::string out = (root_ / "output").string();
    const std::string message = (root_ / "message.eml").string();
    // An existing message makes the second vl-parse case fail on its work directory, not on its
    // input.
    std::ofstream(message) << "Subject: there\r\n\r\ntext\r\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"vldcat", missing + ".vld"}, "Cannot open configuration file " + missing + ".vld"},
        {{"vlodtool", "build", missing + ".tsv", out}, "cannot open " + missing + ".tsv"},
        {{"vlhelp", missing, missing + ".tsv", out}, "cannot open " + missing + ".tsv"},
        {{"mapiseed", missing + ".json", out}, "cannot read " + missing + ".json"},
        {{"mapidump", missing + ".pst", out}, "cannot open " + missing + ".pst: No such file or directory"},
        {{"oeseed", missing + ".json", out}, "cannot read " + missing + ".json"},
        {{"oedump", missing, out}, missing + " is not a store directory"},
        {{"gwseed", missing + ".json", out}, "cannot read " + missing + ".json"},
        {{"gwdump", missing, out}, "no store file " + missing + "/postoffice.db"},
        {{"nsfseed", missing + ".json", out}, "cannot read " + missing + ".json"},
        {{"nsfdump", missing + ".nsf", "-o", out}, "cannot open " + missing + ".nsf"},
        {{"vl-parse", missing + ".eml", out}, "cannot open " + missing + ".eml"},
        {{"vl-parse", message, out}, "cannot use the work directory " + out + ": No such file or directory"},
        {{"vl-read", "entries", missing + ".ics"}, "cannot open " + missing + ".ics"},
        {{"oefixture", "dbx", out, missing + ".eml"}, "cannot read " + missing + ".eml"},
        {{"vlrun", missing + ".txt"}, "cannot open " + missing + ".txt"},
        {{"pst_read_bench", missing + ".pst"}, "cannot open " + missing + ".pst"},
    };
    for (const auto& c : cases) {
        // The first element names the program; the rest are its arguments.
        const std::vector<std::string> args(c.args.begin() + 1, c.args.end());
        const ProgramRun run = RunProgram(kProgramDir + "/" + c.args[0], args, (root_ / "tool.log").string());
        EXPECT_NE(run.exitCode, 0) << c.args[0] << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args[0] << "\n" << run.output;
        // No case may create out, so it must still be absent after every tool.
        EXPECT_FALSE(fs::exists(out)) << c.args[0] << " wrote " << out;
    }
}

// A seed tool given a store that exists says so and leaves it as it was.
TEST_F(DriverTest, SeedToolsRefuseAStoreThatExists) {
    const std::string pst = (root_ / "existing.pst").string();
    std::ofstream(pst) << "a store of the user's";
    const std::string description = (root_ / "seed.json").string();
    std::ofstream(description) << R"({"folders": [], "users": [{"id": "ann", "password": "pw"}]})";
    const std::string po = (root_ / "po").string();
    // gwseed first creates the post office with user ann, so the second gwseed in the cases meets
    // an existing store.
    ASSERT_EQ(RunProgram(kProgramDir + "/gwseed", {description, po}, (root_ / "seed.log").string()).exitCode, 0);
    const std::string mailbox = ReadAll(po + "/postoffice.db");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"mapiseed", description, pst}, pst + " exists already: a seed tool does not overwrite a store"},
        {{"gwseed", description, po}, "user ann is in the post office " + po + " already"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args(c.args.begin() + 1, c.args.end());
        const ProgramRun run = RunProgram(kProgramDir + "/" + c.args[0], args, (root_ / "tool.log").string());
        EXPECT_NE(run.exitCode, 0) << c.args[0] << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args[0] << "\n" << run.output;
    }
    // Both stores must be left byte for byte as they were before the refused runs.
    EXPECT_EQ(ReadAll(pst), "a store of the user's");
    EXPECT_EQ(ReadAll(po + "/postoffice.db"), mailbox);
}

// Every program answers --help with its usage on standard output and exit
// status 0, and takes the word for nothing else (a file, a count, a job).
TEST_F(DriverTest, EveryProgramAnswersHelp) {
    // VELMORA_HELP_PROGRAMS is a comma-separated list of the program names to check.
    std::stringstream names(VELMORA_HELP_PROGRAMS);
    for (std::string name; std::getline(names, name, ',');) {
        ASSERT_TRUE(fs::exists(kProgramDir + "/" + name)) << name << " is not built";
        const std::string out = (root_ / "help.out").string();
        const ProgramRun run = RunProgram(kProgramDir + "/" + name, {"--help"}, out);
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        // rfind with position 0 is a starts-with test, accepting either capitalisation.
        EXPECT_TRUE(run.output.rfind("usage: ", 0) == 0 || run.output.rfind("Usage: ", 0) == 0)
            << name << "\n" << run.output;
        // A relative path, checked in the test's working directory, where a program taking --help
        // as an output name would have written.
        EXPECT_FALSE(fs::exists("--help")) << name << " wrote a file named --help";
    }
}

// A job file vlrun cannot run as written is refused before anything runs.
TEST_F(DriverTest, JobFilesThatCannotRunAreRefusedClearly) {
    // A regular file where a directory is needed. It is used both as the work directory itself and
    // as the parent of one.
    Write(root_ / "blocker", "a file where the work directory should be");
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"datatype = 4", "cannot read \"datatype = 4\""},
        {"datatype = -1", "cannot read \"datatype = -1\""},
        {"mail.from = 2020-13-01", "cannot read \"mail.from = 2020-13-01\""},
        {"mail.from = 2021-02-29", "cannot read"},
        {"mail.to = 99999999999-01-01", "cannot read"},
        {"mail.to = 2020-01-01 24:00", "cannot read"},
        {"mail.to = 2020-01-01 10:00:00 junk", "cannot read"},
        {"maxattach = 12x", "cannot read"},
        {"source.system = 99999999999", "cannot read"},
        {"nonsense = 1", "cannot read"},
    };
    // Each bad line follows a valid workdir line, so only that line can be refused. Examples
    // include 2021-02-29 (2021 is no leap year) and 24:00 as an hour.
    for (const auto& c : cases) {
        Write(root_ / "bad.txt", std::string("workdir = ") + (root_ / "work").string() + "\n" +
                                     c.line + "\n");
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {(root_ / "bad.txt").string()},
                                          (root_ / "bad.log").string());
        // Exit code 64 is the refusal of a job file before anything runs.
        EXPECT_EQ(run.exitCode, 64) << c.line << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.line << "\n" << run.output;
    }
    for (const std::string& workDir : {(root_ / "blocker").string(), (root_ / "blocker/sub").string()}) {
        Write(root_ / "bad.txt", "source.system = 39\ntarget.system = 39\nworkdir = " + workDir + "\n");
        const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {(root_ / "bad.txt").string()},
                                          (root_ / "bad.log").string());
        EXPECT_EQ(run.exitCode, 64) << workDir << "\n" << run.output;
        EXPECT_NE(run.output.find("cannot use the work directory " + workDir), std::string::npos)
            << run.output;
    }
    const ProgramRun help =
        RunProgram(kProgramDir + "/vlrun", {"--help"}, (root_ / "help.log").string());
    EXPECT_EQ(help.exitCode, 0);
    // The help text must name the job file keys and lines of the system table.
    for (const char* key : {"source.database", "workdir", "duplicates", "mail.from", "translate",
                            " 6 OUTLOOK    Outlook PST", "12 HTML       Web (HTML)", "no module here serves"})
        EXPECT_NE(help.output.find(key), std::string::npos) << key << "\n" << help.output;
}

// The commented example job file runs as the README shows (its relative
// paths taken from the repository and from this test's directory).
TEST_F(DriverTest, TheExampleJobFileRuns) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/examples/job.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty());
    // The example's relative paths are rewritten: examples/ to the source tree and build/ to this
    // test's root. example-archive is created first because the job writes into it.
    text = std::regex_replace(text, std::regex("= examples/"),
                              std::string("= ") + VELMORA_SOURCE_DIR + "/examples/");
    text = std::regex_replace(text, std::regex("= build/"), "= " + root_.string() + "/");
    Write(root_ / "example.txt", text);
    fs::create_directories(root_ / "example-archive");
    const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {(root_ / "example.txt").string()},
                                      (root_ / "example.log").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Folder Inbox -> Inbox: 2 items; converted 2"), std::string::npos)
        << run.output;
    // The run is expected to leave Inbox0.htm in the archive directory.
    EXPECT_TRUE(fs::exists(root_ / "example-archive/Inbox0.htm"));
}

}  // namespace
