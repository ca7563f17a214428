// Whole jobs through vlrun with velgroupwise as the source: the folder list
// of a seeded post office, its address book migrated into a NAB book that
// velccmail's own reader reads back, and a mail folder migrated into the
// HTML archive.
#include "archive_test_files.h"
#include "nab_reader.h"
#include "run_program.h"
#include "velcore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR;

struct Entry {
    std::string first, last, company, email, phone;
    int entryType;
    std::vector<std::string> members;
};

std::vector<Entry>& ReadBack() {
    static std::vector<Entry> entries;
    return entries;
}

int Collect(mdat* r, const char*, const char*, int) {
    Entry e{r->FirstName, r->LastName, r->Company, r->Email, r->BusinessPhone, r->entry_type, {}};
    for (int i = 0; i < r->nrecip; ++i) e.members.push_back(r->RecipList[i]->RecipEmail);
    ReadBack().push_back(e);
    return 0;
}

int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

class VelgroupwiseJobTest : public ::testing::Test {
protected:
    void SetUp() override { Seed("postoffice.json"); }
    void Seed(const std::string& description) {
        fs::remove_all(root_ / "po");
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        const ProgramRun seed =
            RunProgram(kProgramDir + "/gwseed",
                       {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/" + description, (root_ / "po").string()},
                       (root_ / "gwseed.log").string());
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        setenv("VELMORA_GW_POSTOFFICE", (root_ / "po").c_str(), 1);
    }
    void TearDown() override { unsetenv("VELMORA_GW_POSTOFFICE"); }

    ProgramRun RunJob(const std::string& lines, bool foldersOnly = false) {
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << lines << "workdir = " << (root_ / "work").string() << "/\n";
        std::vector<std::string> args;
        if (foldersOnly) args.push_back("--folders");
        args.push_back(job.string());
        return RunProgram(kProgramDir + "/vlrun", args, (root_ / "vlrun.log").string());
    }

    const std::string source_ =
        "source.system = 8\nsource.adrtype = 1\nsource.tag = GROUPWISE\nsource.database = ann\n"
        "source.password = ann-pw\n";
    TestDir dir_{"velgroupwise-e2e"};
    fs::path root_ = dir_.Path();
};

TEST_F(VelgroupwiseJobTest, ListsTheMailboxAndItsAddressBooks) {
    const ProgramRun run = RunJob("datatype = 1\n" + source_ + "target.system = 0\ntarget.adrtype = 1\n", true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"A^B^C {VL:0:FCLASS:0}\n", "Frequent Contacts {VL:5:FCLASS:1}\n",
                             "Novell GroupWise Address Book {VL:4:FCLASS:1}\n", "Trash {VL:1:FCLASS:0}\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST_F(VelgroupwiseJobTest, AnAddressBookMigratesIntoANabBook) {
    const fs::path out = root_ / "out" / "contacts.nab";
    const ProgramRun run = RunJob("datatype = 1\n" + source_ + "convert = Frequent Contacts\n" +
                                  "target.system = 0\ntarget.adrtype = 1\ntarget.tag = NAB\ntarget.database = " +
                                  out.string() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::FILE* nab = std::fopen(out.c_str(), "rb");
    ASSERT_NE(nab, nullptr);
    mdat record{};
    const std::string work = (root_ / "work").string() + "/";
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    NabReadRun read{&record, Collect, IgnoreStatus, work.c_str(), (root_ / "out").string() + "/", 0};
    ReadBack().clear();
    ReadNabFile(nab, read);
    std::fclose(nab);
    com_Deallocate_All(&record, work.c_str());

    ASSERT_EQ(ReadBack().size(), 3u) << run.output;
    const Entry& carl = ReadBack()[0];
    EXPECT_EQ(carl.first, "Carl");
    EXPECT_EQ(carl.last, "Copy");
    EXPECT_EQ(carl.company, "Copy & Co");
    EXPECT_EQ(carl.email, "carl@example.org");
    EXPECT_EQ(carl.phone, "555-1");
    EXPECT_EQ(ReadBack()[1].last, "Dora Only");
    EXPECT_EQ(ReadBack()[1].email, "dora@example.org");
    EXPECT_EQ(ReadBack()[2].entryType, ENTRY_DISTLIST);
    // Members keep the addresses GroupWise gives them; the type prefix goes
    // on the way into the book.
    EXPECT_EQ(ReadBack()[2].members,
              (std::vector<std::string>{"Carl Copy <carl@example.org>", "dora@example.org"}));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The received items of the mailbox folder, with their attachments and the
// messages embedded three deep, arrive in the archive once: a second run
// finds every one migrated.
TEST_F(VelgroupwiseJobTest, TheMailboxFolderMigratesIntoTheHtmlArchiveOnce) {
    Seed("mail.json");
    const std::string job = source_ + "convert = Mailbox\ntarget.system = 12\ntarget.tag = HTML\n" +
                            "target.database = " + (root_ / "out").string() + "/\nduplicates = " +
                            (root_ / "migrated.db").string() + "\n";
    const ProgramRun run = RunJob(job);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("5 items; converted 2, duplicate 0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 2, failed 0"), std::string::npos) << run.output;

    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
        if (e.path().extension() == ".htm") pages += ReadAll(e.path());
    for (const char* text : {"Quarterly figures", "here are the figures.", "Plain note", "nothing private",
                             "first level", "second level", "third level"})
        EXPECT_NE(pages.find(text), std::string::npos) << text;
    for (const char* text : {"A copy I sent", "Team meeting", "GWOpenAccountProperties"})
        EXPECT_EQ(pages.find(text), std::string::npos) << text;
    const fs::path attachments = root_ / "out" / "HTML Attachments";
    EXPECT_EQ(ReadAll(attachments / "figures.csv"), "q1;q2\n1;2\n");
    EXPECT_EQ(ReadAll(attachments / "deep.txt"), "at the bottom");

    const ProgramRun again = RunJob(job);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("converted 0, duplicate 2"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("written 0, failed 0"), std::string::npos) << again.output;
}

}  // namespace
