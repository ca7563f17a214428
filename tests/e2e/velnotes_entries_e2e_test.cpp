// Whole jobs through vlrun with velnotes as the source of calendar entries,
// contacts, distribution lists and to-dos: each folder of the seeded mail
// file and reservations database into the HTML archive: every item arrives,
// the counts by status add up to the folder's count, and a second run
// writes nothing.
#include "notes_entries_seed.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kProgramDir = VELMORA_PROGRAM_DIR "/";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using namespace notes_entries;

class VelnotesEntriesJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-entries-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* d : {"out", "work"}) fs::create_directories(root_ / d);
        const ProgramRun seed = SeedDatabases(root_);
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override { fs::remove_all(root_); }

    // One folder of the database into the HTML archive, under New York
    // time. Calendar entries and tasks become pages; an address book goes
    // to the archive's address file, which takes the items without content.
    ProgramRun Run(const char* Database, int DataType, const char* Folder) {
        const std::string target = (root_ / "out").string() + (DataType == 1 ? "/addresses.txt" : "/");
        const fs::path job = root_ / "job.txt";
        std::ofstream(job) << "datatype = " << DataType << "\n" << SourceLines(root_, Database, DataType, Folder)
                           << "workdir = " << (root_ / "work").string() << "/\ntarget.system = 12\ntarget.tag = HTML\n"
                           << (DataType == 1 ? "target.adrtype = 1\n" : "")
                           << "target.database = " << target << "\nduplicates = "
                           << (root_ / "migrated.db").string() << "\n";
        setenv("TZ", "America/New_York", 1);
        ProgramRun run = RunProgram(kProgramDir + "vlrun", {job.string()}, (root_ / "vlrun.log").string());
        unsetenv("TZ");
        return run;
    }
    std::string Pages() {
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "out"))
            if (e.is_regular_file()) pages += ReadAll(e.path());
        return pages;
    }

    fs::path root_;
};

// "<folder>: N items; converted a, duplicate b, ...; written w, failed f":
// the counts by status add up to N.
void ExpectCountsAddUp(const std::string& Output, const std::string& Folder, int Converted, int Written) {
    const std::regex line(Folder + R"(: (\d+) items; ([^\n]*))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(Output, m, line)) << Output;
    const int total = std::stoi(m[1]);
    const std::string counts = m[2];
    int sum = 0;
    const std::regex count(R"((\w[\w ]*?) (\d+))");
    for (auto it = std::sregex_iterator(counts.begin(), counts.end(), count); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (name.find("written") != std::string::npos || name.find("failed") != std::string::npos) continue;
        sum += std::stoi((*it)[2]);
    }
    EXPECT_EQ(sum, total) << m[0];
    EXPECT_NE(counts.find("converted " + std::to_string(Converted)), std::string::npos) << m[0];
    EXPECT_NE(counts.find("written " + std::to_string(Written) + ", failed 0"), std::string::npos) << m[0];
}

TEST_F(VelnotesEntriesJobTest, EveryEntryContactListAndTaskArrivesOnce) {
    struct Case {
        const char* database;
        int dataType;
        const char* folder;
        int converted, written;
        std::vector<std::string> texts;
    } const cases[] = {
        {"mail.nsf", 2, "Calendar", 4, 6, {"Dentist visit", "Company holiday", "Team sync", "Workshop", "Ann Lee"}},
        {"mail.nsf", 1, "Contacts", 3, 3, {}},
        {"mail.nsf", 3, "Tasks", 2, 4, {"Quarterly report", "Water the plants"}},
        {"rooms.nsf", 2, "Calendar", 1, 1, {"Board meeting", "Room 101"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " " + c.folder);
        const ProgramRun run = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ExpectCountsAddUp(run.output, c.folder, c.converted, c.written);
        const std::string pages = Pages();
        for (const std::string& text : c.texts) EXPECT_NE(pages.find(text), std::string::npos) << text;

        const ProgramRun again = Run(c.database, c.dataType, c.folder);
        ASSERT_EQ(again.exitCode, 0) << again.output;
        ExpectCountsAddUp(again.output, c.folder, 0, 0);
    }
}

}  // namespace
