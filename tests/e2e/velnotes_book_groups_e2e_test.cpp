// The seeded address book whose group "All staff" nests the groups "Leads"
// and "Helpers" through vlrun into the test system, and into a GroupWise
// address book read back into the test system: each nested group is a
// member of its name with no address (a list, as every reader gives one),
// no person is made up with a group's name, and the person and the
// addresses keep their addresses.
#include "notes_entries_seed.h"
#include "run_program.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kBookProgramDir = VELMORA_PROGRAM_DIR;

// The contacts and lists of the test system's records under a directory:
// each list's members as "name|address", each person's address.
struct BookRecords {
    std::map<std::string, std::vector<std::string>> lists;
    std::map<std::string, std::string> persons;  // display or first and last name to address
};

std::string JsonText(const cJSON* Object, const char* Key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(Object, Key);
    return cJSON_IsString(v) ? v->valuestring : "";
}

BookRecords ReadBookRecords(const fs::path& Dir) {
    BookRecords book;
    for (const auto& e : fs::recursive_directory_iterator(Dir)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        cJSON* record = cJSON_Parse(text.str().c_str());
        EXPECT_NE(record, nullptr) << e.path();
        if (!record) continue;
        const cJSON* kind = cJSON_GetObjectItemCaseSensitive(record, "entry_type");
        if (cJSON_IsNumber(kind) && kind->valueint == 1) {
            std::vector<std::string>& members = book.lists[JsonText(record, "ApptTitle")];
            const cJSON* recipients = cJSON_GetObjectItemCaseSensitive(record, "recipients");
            for (const cJSON* r = recipients ? recipients->child : nullptr; r; r = r->next)
                members.push_back(JsonText(r, "name") + "|" + JsonText(r, "email"));
        } else {
            std::string name = JsonText(record, "DisplayName");
            if (name.empty()) name = JsonText(record, "FirstName") + " " + JsonText(record, "LastName");
            book.persons[name] = JsonText(record, "Email");
        }
        cJSON_Delete(record);
    }
    return book;
}

class VelnotesBookGroupsE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velnotes-book-groups-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const ProgramRun seed = notes_entries::SeedDatabases(root_);
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
    }
    void TearDown() override {
        unsetenv("VELMORA_GW_POSTOFFICE");
        fs::remove_all(root_);
    }

    ProgramRun Run(const std::string& Name, const std::string& Lines) {
        const fs::path job = root_ / (Name + ".txt");
        std::ofstream(job) << "datatype = 1\n" << Lines << "workdir = " << (root_ / ("work-" + Name)).string()
                           << "/\nduplicates = " << (root_ / (Name + ".db")).string() << "\n";
        return RunProgram(kBookProgramDir + "/vlrun", {job.string()}, (root_ / (Name + ".log")).string());
    }
    std::string BookSource() const { return notes_entries::SourceLines(root_, "book.nsf", 1, "Contacts"); }
    std::string DummyTarget() const {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + (root_ / "out").string() + "\n";
    }

    // The lists and persons read into the test system, checked as the book
    // gives them.
    void ExpectTheBook() {
        const BookRecords book = ReadBookRecords(root_ / "out");
        EXPECT_EQ(book.lists.size(), 3u);
        const auto staff = book.lists.find("All staff");
        ASSERT_NE(staff, book.lists.end());
        EXPECT_EQ(staff->second, (std::vector<std::string>{"Leads|", "Cy Doe|cy@acme.example",
                                                           "dee@example.org|dee@example.org", "Helpers|",
                                                           "Nobody Known|Nobody Known"}));
        const auto leads = book.lists.find("Leads");
        ASSERT_NE(leads, book.lists.end());
        EXPECT_EQ(leads->second, (std::vector<std::string>{"Cy Doe|cy@acme.example", "eve@example.org|eve@example.org"}));
        // A group is never a person, and every person has an address.
        for (const auto& [name, address] : book.persons) {
            EXPECT_EQ(book.lists.count(name), 0u) << "a person made up for the group " << name;
            EXPECT_NE(address.find('@'), std::string::npos) << name << ": " << address;
        }
        EXPECT_EQ(book.persons.count("Cy Doe"), 1u);
    }

    fs::path root_;
};

TEST_F(VelnotesBookGroupsE2eTest, IntoTheTestSystem) {
    const ProgramRun run = Run("dummy", BookSource() + DummyTarget());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("written 4, failed 0"), std::string::npos) << run.output;
    ExpectTheBook();
}

// GroupWise keeps a member by an entry of its book: the nested groups as
// their groups.
TEST_F(VelnotesBookGroupsE2eTest, ThroughAGroupWiseAddressBook) {
    const ProgramRun seed =
        RunProgram(kBookProgramDir + "/gwseed",
                   {VELMORA_SOURCE_DIR "/modules/groupwise/tests/fixtures/mailboxes.json", (root_ / "po").string()},
                   (root_ / "gwseed.log").string());
    ASSERT_EQ(seed.exitCode, 0) << seed.output;
    setenv("VELMORA_GW_POSTOFFICE", (root_ / "po").c_str(), 1);
    const std::string bob = "GROUPWISE\n%.database = bob\n%.password = bob-pw\n%.adrtype = 1\n";
    const auto side = [&](const char* Side) {
        std::string lines = std::string(Side) + ".system = 8\n" + Side + ".tag = " + bob;
        for (size_t at; (at = lines.find('%')) != std::string::npos;) lines.replace(at, 1, Side);
        return lines;
    };
    const ProgramRun in = Run("into-groupwise", BookSource() + side("target"));
    ASSERT_EQ(in.exitCode, 0) << in.output;
    const ProgramRun out = Run("out-of-groupwise", side("source") + "convert = Frequent Contacts\n" + DummyTarget());
    ASSERT_EQ(out.exitCode, 0) << out.output;
    ExpectTheBook();
}

}  // namespace
