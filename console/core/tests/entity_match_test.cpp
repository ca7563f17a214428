// The match steps over providers that write fixed lists: messages, the
// counts question, what Yes and No do to the batch grid, and the Notes path.
#include "entity_match.h"
#include "notes_path.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompter::Kind;

// Indexes into providers_ and the source or target selections; 0 means nothing is chosen.
constexpr int kPleaseSelect = 0, kOffice365 = 1, kExchange = 2, kNotes = 3, kGroupWise = 4;

// A provider that writes `text` and answers `result`, recording its source.
UserListProvider Writes(std::string text, std::vector<std::string>* sources = nullptr, int result = 1) {
    // Writes `text` to the file path it is handed, records the source text it got, and returns
    // `result`; 0 is used below as a failing provider.
    return [text = std::move(text), sources, result](const std::string& source, const std::string& file) {
        if (sources) sources->push_back(source);
        std::ofstream(file, std::ios::binary) << text;
        return result;
    };
}

class EntityMatchTest : public testing::Test {
protected:
    void SetUp() override {
        // One directory for each test, cleared first, so lists from other tests cannot be read; it
        // ends in '/'.
        directory_ = (fs::path(testing::TempDir()) / "entity_match" /
                      testing::UnitTest::GetInstance()->current_test_info()->name()).string() + "/";
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        // Two filled and migrated rows, then an empty row at index 2.
        configuration_.batch.resize(3);
        configuration_.batch[0].vars[0] = "old1";
        configuration_.batch[0].migrated = true;
        configuration_.batch[1].vars[0] = "old2";
        configuration_.batch[1].migrated = true;
    }

    bool Match(int source, int target, std::string sourceEdit = "", std::string targetEdit = "") {
        // The cursor callback records each on or off; a log callback is passed only when debug_ is
        // set.
        EntityMatchContext context{providers_, prompter_, directory_, [this](bool on) { cursor_.push_back(on); },
                                   debug_ ? [this](const std::string& line) { log_.push_back(line); }
                                          : std::function<void(const std::string&)>()};
        return MatchEntities({source, target, std::move(sourceEdit), std::move(targetEdit)}, context,
                             configuration_.batch, grid_);
    }

    std::string directory_;
    UserListProviders providers_;
    ScriptedPrompter prompter_;
    Configuration configuration_;
    int modified_ = 0;
    // Counts each modification the grid reports, so tests can check whether the batch was touched.
    BatchGridModel grid_{configuration_, [this] { ++modified_; }};
    std::vector<bool> cursor_;
    bool debug_ = false;
    std::vector<std::string> log_;
};

TEST_F(EntityMatchTest, YesAppendsBelowTheFilledRowsAndClearsEveryMark) {
    std::vector<std::string> notesSources;
    // Lines are address;logon;name. Notes gives four users, including "none", which has a logon
    // but no address or name; GroupWise gives two.
    providers_[kNotes] = Writes("ann@old;ann;Ann A\nbo@old;Berg, Bo;Bo B\ncy@old;cy;\n;none;\n", &notesSources);
    providers_[kGroupWise] = Writes("ANN@gw;ann.gw;\nx@gw;bob;bo b\n");
    // The question gives the counts: 4 source, 2 target, 2 matches.
    prompter_.Expect(Kind::kConfirm, "4 source users, 2 target users, 2 matches.\nPerform import?", "yes");
    EXPECT_TRUE(Match(kNotes, kGroupWise, "/data/names.nsf"));
    EXPECT_EQ(notesSources, std::vector<std::string>{"/data/names.nsf"});

    // New rows start at the empty row 2, so ann fills it. Matched sources get the target logon in
    // vars[1], unmatched ones an empty target, and one empty row stays at the end.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"old1", ""}, {"old2", ""}, {"ann", "ann.gw"}, {"Berg, Bo", "bob"}, {"cy", ""}, {"none", ""}, {"", ""}};
    ASSERT_EQ(configuration_.batch.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(configuration_.batch[n].vars[0], expected[n].first) << n;
        EXPECT_EQ(configuration_.batch[n].vars[1], expected[n].second) << n;
        EXPECT_FALSE(configuration_.batch[n].migrated) << n;
    }
    EXPECT_GE(modified_, 1);
    // The wait cursor is shown once and hidden once.
    EXPECT_EQ(cursor_, (std::vector<bool>{true, false}));
}

TEST_F(EntityMatchTest, NoKeepsTheGrid) {
    providers_[kOffice365] = Writes("a@x;a;A\n");
    providers_[kExchange] = Writes("a@y;ay;A\n");
    // After No, the batch must equal this copy and no modification may be reported.
    const std::vector<BatchRow> before = configuration_.batch;
    prompter_.Expect(Kind::kConfirm, "1 source users, 1 target users, 1 matches.\nPerform import?", "no");
    EXPECT_FALSE(Match(kOffice365, kExchange, "/data/users.csv"));
    EXPECT_EQ(configuration_.batch, before);
    EXPECT_EQ(modified_, 0);
}

TEST_F(EntityMatchTest, TargetLeftUnselectedGivesEverySourceAnEmptyTarget) {
    providers_[kGroupWise] = Writes("a@x;a;A\nb@x;b;B\n");
    prompter_.Expect(Kind::kConfirm, "2 source users, 0 target users, 0 matches.\nPerform import?", "yes");
    // No target system gives 0 target users, yet each source user is still added.
    EXPECT_TRUE(Match(kGroupWise, kPleaseSelect));
    // Five rows: the two kept, the two sources, and the trailing empty row.
    ASSERT_EQ(configuration_.batch.size(), 5u);
    EXPECT_EQ(configuration_.batch[2].vars[0], "a");
    EXPECT_EQ(configuration_.batch[3].vars[0], "b");
    EXPECT_EQ(configuration_.batch[2].vars[1], "");
    EXPECT_EQ(configuration_.batch[3].vars[1], "");
}

TEST_F(EntityMatchTest, RefusalsAndFailuresLeaveTheGrid) {
    providers_[kExchange] = Writes("a@x;a;A\n");
    providers_[kGroupWise] = Writes("a@x;a;A\n", nullptr, 0);
    struct Case {
        const char* name;
        int source, target;
        std::string sourceEdit, targetEdit;
        std::vector<std::string> warnings;
    };
    // Notes as source without a database path warns kMissingNamesDatabase and then kNoSourceUsers.
    // Office 365 as target without its list warns kMissingEwsUserList and then kNoTargetUsers.
    // Office 365 has no provider here, so a source path alone still gives no users. GroupWise
    // returns 0.
    const std::vector<Case> cases = {
        {"no source system", kPleaseSelect, kExchange, "", "", {std::string(kNoSourceSystem)}},
        {"same systems", kExchange, kExchange, "", "", {std::string(kSameSystems)}},
        {"Notes without its database", kNotes, kExchange, "", "",
         {std::string(kMissingNamesDatabase), std::string(kNoSourceUsers)}},
        {"Office 365 target without its list", kExchange, kOffice365, "", "",
         {std::string(kMissingEwsUserList), std::string(kNoTargetUsers)}},
        {"a system without a provider", kOffice365, kExchange, "/data/u.csv", "", {std::string(kNoSourceUsers)}},
        {"a failing source provider", kGroupWise, kExchange, "", "", {std::string(kNoSourceUsers)}},
        {"a failing target provider", kExchange, kGroupWise, "", "", {std::string(kNoTargetUsers)}},
    };
    const std::vector<BatchRow> before = configuration_.batch;
    for (const Case& c : cases) {
        for (const std::string& warning : c.warnings) prompter_.Expect(Kind::kWarn, warning);
        // Each case must either never show the cursor or show it and hide it again.
        cursor_.clear();
        EXPECT_FALSE(Match(c.source, c.target, c.sourceEdit, c.targetEdit)) << c.name;
        // Checked after each case so that a warning left unused is reported against that case.
        EXPECT_TRUE(prompter_.Done()) << c.name;
        EXPECT_TRUE(cursor_.empty() || cursor_ == (std::vector<bool>{true, false})) << c.name;
    }
    EXPECT_EQ(configuration_.batch, before);
    EXPECT_EQ(modified_, 0);
}

TEST_F(EntityMatchTest, SourceListWithoutUsersIsAFailure) {
    // A line without a delimiter yields no user, which counts as a failure.
    providers_[kExchange] = Writes("no delimiters here\n");
    prompter_.Expect(Kind::kWarn, std::string(kNoSourceUsers));
    EXPECT_FALSE(Match(kExchange, kPleaseSelect));
}

TEST_F(EntityMatchTest, WithoutAPrivateDirectoryNoListIsWritten) {
    std::vector<std::string> called;
    providers_[kExchange] = Writes("a@x;a;A\n", &called);
    // With no directory the provider is never called, and the source reports no users.
    directory_.clear();
    prompter_.Expect(Kind::kWarn, std::string(kNoSourceUsers));
    EXPECT_FALSE(Match(kExchange, kPleaseSelect));
    EXPECT_TRUE(called.empty());
}

TEST_F(EntityMatchTest, DebugLogsEveryUserRead) {
    debug_ = true;
    providers_[kExchange] = Writes("a@x;al;Al A\n");
    providers_[kGroupWise] = Writes("b@y;bo;Bo B\n");
    prompter_.Expect(Kind::kConfirm, "1 source users, 1 target users, 0 matches.\nPerform import?", "no");
    Match(kExchange, kGroupWise);
    // A heading for each side, then one line per user, indented four spaces, in the order address,
    // name, logon.
    EXPECT_EQ(log_, (std::vector<std::string>{"Source users (address, name, logon):", "    a@x; Al A; al",
                                               "Target users (address, name, logon):", "    b@y; Bo B; bo"}));
}

TEST(NotesPath, RegistryVersionsAndPath) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> values;
        std::string directory;
    };
    // Prefix of the keys NotesProgramDirectory asks for, followed by a version such as "8.0".
    const std::string k = "SOFTWARE\\Lotus\\Notes\\";
    // 8.0 wins over 7.0, 5.0 wins even over 8.0, and 4.0 is taken when 7.0 is present and 5.0 is
    // not; with no key the directory is empty.
    const std::vector<Case> cases = {
        {"none", {}, ""},
        {"8.0 before 7.0", {{k + "8.0", "/opt/n8"}, {k + "7.0", "/opt/n7"}}, "/opt/n8"},
        {"6.0 when alone", {{k + "6.0", "/opt/n6"}}, "/opt/n6"},
        {"5.0 replaces a newer one", {{k + "8.0", "/opt/n8"}, {k + "5.0", "/opt/n5"}}, "/opt/n5"},
        {"4.0 when 5.0 is missing", {{k + "7.0", "/opt/n7"}, {k + "4.0", "/opt/n4"}}, "/opt/n4"},
    };
    for (const Case& c : cases) {
        // Answers from the case's map: false for a key that is absent, else the value.
        const auto read = [&c](const std::string& key, std::string& value) {
            const auto found = c.values.find(key);
            if (found == c.values.end()) return false;
            value = found->second;
            return true;
        };
        EXPECT_EQ(NotesProgramDirectory(read), c.directory) << c.name;
    }
    // The directory is appended after a ':' unless it is already in the path; the comparison is
    // case-sensitive, so "/OPT/notes" is added. An empty directory leaves the path alone, and an
    // empty path gives the directory alone.
    EXPECT_EQ(PathWithDirectory("/usr/bin:/bin", "/opt/notes"), "/usr/bin:/bin:/opt/notes");
    EXPECT_EQ(PathWithDirectory("/usr/bin:/opt/notes", "/opt/notes"), "/usr/bin:/opt/notes");
    EXPECT_EQ(PathWithDirectory("/usr/bin:/opt/notes", "/OPT/notes"), "/usr/bin:/opt/notes:/OPT/notes");
    EXPECT_EQ(PathWithDirectory("/usr/bin", ""), "/usr/bin");
    EXPECT_EQ(PathWithDirectory("", "/opt/notes"), "/opt/notes");
}

}  // namespace
