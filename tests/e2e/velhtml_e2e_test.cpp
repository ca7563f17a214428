// Whole HTML archives checked by an independent HTML parser: every page
// declares UTF-8 and every link and anchor resolves.
#include "archive_test_files.h"
#include "module.h"
#include "record_builder.h"
#include "run_program.h"
#include "velhtml_target.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The directory holding vlrun and veldummy.so; its value comes from the build as a macro.
const std::string kProgramDir = VELMORA_PROGRAM_DIR;
const std::string kChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";

// Each test gets a fresh root with out and work subdirectories. out_ is both the archive's target
// directory and the one directory the checker walks.
class VelhtmlArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = FreshTestDir("velhtml-e2e");
        out_ = TestSubDir(root_, "out");
        work_ = TestSubDir(root_, "work");
    }
    // A failed test keeps its root, so vlrun.log, check.log and the archive stay on disk for
    // inspection.
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root_);
    }

    // Runs the Python checker on out_ through env. An exit code of 0 means every page declares
    // UTF-8 and every link and anchor resolves.
    ProgramRun Check() {
        return RunProgram("/usr/bin/env", {"python3", kChecker, out_},
                          (root_ / "check.log").string());
    }

    fs::path root_;
    std::string out_, work_;
};

// The test system's folders of .eml files, migrated by vlrun.
TEST_F(VelhtmlArchiveTest, AMigrationFromTheTestSystemGivesAConsistentArchive) {
    // The test fails rather than skips when the module is missing, so an incomplete build cannot
    // pass silently.
    if (access((kProgramDir + "/veldummy.so").c_str(), R_OK) != 0)
        FAIL() << "the test system's module is not built";
    fs::create_directories(root_ / "in/Inbox");
    // Writes m1.eml to m3.eml. Each has markup in its subject and text body, and an attachment
    // whose name climbs with ../ and holds a blank.
    for (int n = 1; n <= 3; ++n)
        std::ofstream(root_ / "in/Inbox" / (std::string("m").append(std::to_string(n)) + ".eml"), std::ios::binary)
            << "From: Ann <ann@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: <script>" << n
            << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            << "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
            << "Content-Type: text/plain\r\n\r\n<script>alert(1)</script>\r\n--b\r\n"
            << "Content-Type: application/octet-stream\r\n"
            << "Content-Disposition: attachment; filename=\"../a b.bin\"\r\n"
            << "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b--\r\n";
    const fs::path job = root_ / "job.txt";
    // The job names the source and target systems by number and points the target at out_. vlrun
    // reads it as its only argument.
    std::ofstream(job) << "source.system = 39\nsource.tag = DUMMY\nsource.database = "
                       << (root_ / "in").string() << "\ntarget.system = 12\ntarget.tag = HTML\n"
                       << "target.database = " << out_ << "\nworkdir = " << work_ << "\n";
    const ProgramRun run =
        RunProgram(kProgramDir + "/vlrun", {job.string()}, (root_ / "vlrun.log").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::exists(root_ / "out/kxindex.htm"));
    const ProgramRun check = Check();
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// A large folder and hostile names written through velhtml's entry points.
TEST_F(VelhtmlArchiveTest, PagedFoldersAndHostileNamesGiveAConsistentArchive) {
    VelhtmlTarget html;
    LogOnVelhtml(html, kProgramDir, out_, work_, "");
    // A fatal failure inside LogOnVelhtml only returns from that helper, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());
    auto initWrite = html.initWrite;
    auto writeMsg = html.writeMsg;
    auto closeWrite = html.closeWrite;

    const struct {
        std::string folder;
        int messages;
    } folders[] = {{"Inbox", 1001}, {"Inbox1", 2}, {"../x^y z", 1},
                   {"", 1},         {"Empty", 0},  {"<b>#?%", 1}};
    for (const auto& f : folders) {
        RecordPtr first = NewRecord(work_);
        SetText(first->GroupFolder, sizeof first->GroupFolder, "Ann's <mail>");
        ASSERT_EQ(initWrite(first.get(), f.folder.c_str(), 0, 0), INITWRITE_READY) << f.folder;
        for (int n = 0; n < f.messages; ++n) {
            RecordPtr r = NewRecord(work_);
            SetText(r->Subject, sizeof r->Subject, n % 2 ? "<script>x</script>" : "# 100% ?");
            SetText(r->SenderName, sizeof r->SenderName, "Ann <ann@example.com>");
            AddRecip(r.get(), RECIP_CC, "Bob", "bob@example.com");
            AddPart(r.get(), work_, PART_TEXT, "Message Text", "KX From: x<BR>\n<script>\n");
            // Only the first three messages carry the hostile attachment name, which keeps the
            // 1001-message folder from writing a file for each.
            if (n < 3) AddPart(r.get(), work_, PART_FILE, "../#%?\"<>.txt", "data");
            const int answer = writeMsg(r.get(), "", work_.c_str(), n);
            // WRITE_TAKEN is accepted beside WRITE_OK, so either answer counts as a written
            // message.
            ASSERT_TRUE(answer == WRITE_OK || answer == WRITE_TAKEN) << answer;
        }
        ASSERT_EQ(closeWrite(0), CLOSE_OK);
    }
    // Inbox1.htm must exist and Inbox2.htm must not, which pins the file names chosen for the
    // paged Inbox and for the folder called Inbox1.
    EXPECT_TRUE(fs::exists(root_ / "out/Inbox1.htm"));
    EXPECT_FALSE(fs::exists(root_ / "out/Inbox2.htm"));
    const ProgramRun check = Check();
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

}  // namespace
