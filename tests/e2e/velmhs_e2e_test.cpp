// ExpressIT folders migrated by vlrun into an HTML archive.
#include "archive_test_files.h"
#include "fld_fixture.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Directory holding the vlrun binary, fixed at build time; both tests run vlrun from it.
const std::string kProgramDir = VELMORA_PROGRAM_DIR;
// Script run with python3 over the output directory; the first test needs it to exit 0.
const std::string kChecker = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/check_html_links.py";

TEST(VelmhsMigration, FixtureFoldersArriveInTheHtmlArchiveWithTheirAttachments) {
    const fs::path root = FreshTestDir("velmhs-e2e");
    // The fixture files are named by appending to fld, so the test relies on it ending with a path
    // separator.
    const std::string fld = TestSubDir(root, "fld");
    fs::create_directories(root / "out");

    std::ofstream(fld + "PLAN.TXT") << "phase 1\nphase 2\n";
    std::ofstream(fld + "A1.DAT") << "first";
    std::ofstream(fld + "A2.DAT") << "second";
    // The list file pairs each stored file with the name it gets in the archive: A1.DAT becomes
    // one.dat and A2.DAT becomes two.dat.
    WriteAttachmentList(fld + "LIST.ATT", {{"A1.DAT", "one.dat"}, {"A2.DAT", "two.dat"}});
    const FldFixture single = FldMemo("Plan <draft>", "See the plan.", "PLAN.TXT", "plan.txt");
    // This memo's attachment is the list file rather than one file, so both listed files must
    // arrive.
    const FldFixture listed = FldMemo("Two files", "See the plan.", "LIST.ATT", "+2");
    WriteFld(fld + "PROJ.A.FLD", {single, listed});
    // A second folder file with one memo, reported below as the ExpressIT Inbox folder with 1
    // item.
    WriteFld(fld + "mail.dat", {single});

    const fs::path job = root / "job.txt";
    // Source system 10 (EINATIVE) reads the fld directory, and target system 12 (HTML) writes to
    // out.
    std::ofstream(job) << "source.system = 10\nsource.tag = EINATIVE\nsource.database = " << fld
                       << "\ntarget.system = 12\ntarget.tag = HTML\ntarget.database = "
                       << (root / "out").string() << "\nworkdir = " << (root / "work/").string()
                       << "\n";
    const ProgramRun run =
        RunProgram(kProgramDir + "/vlrun", {job.string()}, (root / "vlrun.log").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The folder file PROJ.A.FLD is reported as folder PROJ/A holding its two memos.
    EXPECT_NE(run.output.find("Folder PROJ/A -> PROJ/A: 2 items"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Folder ExpressIT Inbox -> ExpressIT Inbox: 1 items"),
              std::string::npos)
        << run.output;

    const fs::path attachments = root / "out/HTML Attachments";
    EXPECT_EQ(ReadWholeFile(attachments / "one.dat"), "first");
    EXPECT_EQ(ReadWholeFile(attachments / "two.dat"), "second");
    EXPECT_EQ(ReadWholeFile(attachments / "plan.txt"), "phase 1\nphase 2\n");
    const std::string index = ReadWholeFile(root / "out/kxindex.htm");
    EXPECT_NE(index.find("PROJA0.htm"), std::string::npos) << index;
    const std::string page = ReadWholeFile(root / "out/PROJA0.htm");
    EXPECT_NE(page.find("Plan &lt;draft&gt;"), std::string::npos) << page;
    EXPECT_NE(page.find("To: &quot;Bob {bob@example.com}&quot; (bob@example.com)<BR>"),
              std::string::npos)
        << page;

    const ProgramRun check =
        RunProgram("/usr/bin/env", {"python3", kChecker, (root / "out").string()},
                   (root / "check.log").string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The directory is removed only when every check passed, so a failed run leaves its files
    // behind.
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

// A message whose attachment is over the job's limit is passed over and
// counted as skipped; the message after it arrives.
TEST(VelmhsMigration, AMessageOverTheAttachmentLimitIsSkippedAndTheNextArrives) {
    const fs::path root = FreshTestDir("velmhs-limit");
    const std::string fld = TestSubDir(root, "fld");
    fs::create_directories(root / "out");
    // A 2000-byte file, over the limit of 1 that the job sets with maxattach.
    std::ofstream(fld + "BIG.DAT") << std::string(2000, 'b');
    WriteFld(fld + "LIMIT.FLD",
             {FldMemo("Big file", "Too big.", "BIG.DAT", "big.dat"), FldMemo("No file", "Small.", "", "")});

    const fs::path job = root / "job.txt";
    std::ofstream(job) << "source.system = 10\nsource.tag = EINATIVE\nsource.database = " << fld
                       << "\ntarget.system = 12\ntarget.tag = HTML\ntarget.database = " << (root / "out").string()
                       << "\nworkdir = " << (root / "work/").string() << "\nmaxattach = 1\n";
    const ProgramRun run = RunProgram(kProgramDir + "/vlrun", {job.string()}, (root / "vlrun.log").string());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Of the 2 items, only the memo without a file is converted; the next line expects the other
    // counted as skipped, not unreadable.
    EXPECT_NE(run.output.find("Folder LIMIT -> LIMIT: 2 items; converted 1,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("skipped 1, unreadable 0; written 1"), std::string::npos) << run.output;
    // The skipped memo's attachment is never copied into the archive.
    EXPECT_FALSE(fs::exists(root / "out/HTML Attachments/big.dat"));
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

}  // namespace
