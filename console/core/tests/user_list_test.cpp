// User-list files read back, line ends and field limits included; and the
// pair list written for the batch grid read back through its own reader.
#include "delimited_grids.h"
#include "file_size_limit.h"
#include "pair_list.h"
#include "scripted_prompter.h"
#include "user_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Feeds the text through the stream overload of ReadUserList and returns only the users it
// appended to an initially empty list.
std::vector<UserRecord> ReadUsers(const std::string& text) {
    std::istringstream in(text);
    std::vector<UserRecord> users;
    ReadUserList(in, users);
    return users;
}

// Each case compares the whole parsed list, so a case also shows that reading stops at the first
// bad line and that later good lines are not appended.
TEST(ReadUserList, LinesAndTheirEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<UserRecord> users;
    };
    const std::vector<Case> cases = {
        {"last line without its end keeps its last character", "a@x;al;Al Ant\nb@x;bo;Bo",
         {{"a@x", "al", "Al Ant"}, {"b@x", "bo", "Bo"}}},
        {"CR LF ends", "a@x;al;Al\r\nb@x;bo;Bo\r\n", {{"a@x", "al", "Al"}, {"b@x", "bo", "Bo"}}},
        {"empty fields", ";;\n;lo;\n", {{"", "", ""}, {"", "lo", ""}}},
        {"the name keeps further semicolons", "a@x;al;Ant; Al\n", {{"a@x", "al", "Ant; Al"}}},
        {"a line without its second ';' ends the list", "a@x;al;Al\nb@x;bo\nc@x;cy;Cy\n",
         {{"a@x", "al", "Al"}}},
        {"an empty line ends the list", "a@x;al;Al\n\nc@x;cy;Cy\n", {{"a@x", "al", "Al"}}},
        {"an empty file", "", {}},
    };
    // The case name is streamed into a failing expectation, so a report names the case that broke.
    for (const Case& c : cases) EXPECT_EQ(ReadUsers(c.text), c.users) << c.name;
}

// Each field is cut at kUserFieldCap (511) bytes, stepping back to the start of a UTF-8 character
// the cut would split.
TEST(ReadUserList, LongLinesAreReadWholeAndFieldsCutAtACharacter) {
    // The 600-byte address has no multibyte characters, so it is cut at exactly 511 bytes.
    const std::string address(600, 'a');
    const std::string logon = std::string(510, 'l') + "\xC3\xA9" + "x";  // é across byte 511
    const std::string name = std::string(509, 'n') + "\xE2\x82\xAC";      // € ends at byte 512
    // The first line is over 1600 bytes; the second user still parsing on its own shows the long
    // line was consumed whole, not split into extra lines.
    const std::vector<UserRecord> users = ReadUsers(address + ";" + logon + ";" + name + "\nb;bo;Bo\n");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].address, std::string(kUserFieldCap, 'a'));
    // The logon is 513 bytes: the cut at 511 falls on the é's continuation byte, so one step back
    // leaves the 510 'l's.
    EXPECT_EQ(users[0].logon, std::string(510, 'l'));
    // The name is 512 bytes: the cut at 511 lands on the € continuation byte 0xAC, then 0x82, and
    // two steps back stop at its lead byte, leaving the 509 'n's.
    EXPECT_EQ(users[0].name, std::string(509, 'n'));
    EXPECT_EQ(users[1], (UserRecord{"b", "bo", "Bo"}));

    const std::string exact = std::string(508, 'n') + "\xE2\x82\xAC";  // exactly 511 bytes
    // A field of exactly 511 bytes is kept whole, € included, even though it ends the text without
    // a line end.
    EXPECT_EQ(ReadUsers("a;b;" + exact)[0].name, exact);
}

TEST(ReadUserList, MissingFileIsNotOpened) {
    std::vector<UserRecord> users;
    // The path overload answers false when the file cannot be opened and appends nothing.
    EXPECT_FALSE(ReadUserList("/nonexistent/userlist.tmp", users));
    EXPECT_TRUE(users.empty());
}

TEST(PairList, LogonsWithDelimitersOrQuotesLandWholeInTheirCells) {
    const fs::path path = fs::path(testing::TempDir()) / "pair_list_test.txt";
    // Sources and targets hold commas, semicolons, quotes and empty texts, so any field split or
    // quote mishandling would show in a wrong cell.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Smith, Ann", "asmith"}, {"bo;b", ""}, {"say \"hi\"", "x,y;z"}, {"plain", "\"q\""}, {"", "lone"}};
    PairListWriter writer;
    ASSERT_TRUE(writer.Create(path.string()));
    for (const auto& [source, target] : pairs) ASSERT_TRUE(writer.Add(source, target));
    ASSERT_TRUE(writer.Close());

    std::vector<BatchRow> batch(1);
    // A row already in the grid must survive the load, with the loaded rows placed after it.
    batch[0].vars[0] = "kept";
    BatchRowsGrid grid(batch);
    ScriptedPrompter prompter;
    ASSERT_TRUE(LoadDelimitedPath(path.string(), grid, kBatchLoad, prompter));
    // The count takes in the kept row, the five pairs and one row more; pair n lands in row n + 1.
    ASSERT_EQ(batch.size(), pairs.size() + 2);
    EXPECT_EQ(batch[0].vars[0], "kept");
    for (size_t n = 0; n < pairs.size(); ++n) {
        EXPECT_EQ(batch[n + 1].vars[0], pairs[n].first) << n;
        EXPECT_EQ(batch[n + 1].vars[1], pairs[n].second) << n;
    }
}

TEST(PairList, FileIsCreatedAnewAndCutWritesFail) {
    const fs::path dir = fs::path(testing::TempDir()) / "pair_list_anew";
    // Removing the directory first lets a rerun start without the link and files of an earlier
    // run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A link planted at the name is replaced, never written through.
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep";
    // The name the writer is given is a symbolic link to a file holding "keep".
    fs::create_symlink(victim, dir / "pairs");
    {
        PairListWriter writer;
        ASSERT_TRUE(writer.Create((dir / "pairs").string()));
        ASSERT_TRUE(writer.Add("a", "b"));
        ASSERT_TRUE(writer.Close());
    }
    // After writing, the name is a plain file and the linked file still reads "keep".
    EXPECT_FALSE(fs::is_symlink(dir / "pairs"));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    // A file size limit cuts the writes short: the list reports failure.
    {
        PairListWriter cut;
        bool created = false;
        // Twenty pairs of at least eleven text bytes each exceed the 64-byte limit set only for
        // the calls inside the lambda.
        const bool closed = velmora::testing::UnderFileSizeLimit(64, [&] {
            created = cut.Create((dir / "cut").string());
            bool added = true;
            // Add is called before the && so every pair is attempted even after an earlier Add has
            // failed.
            for (int n = 0; n < 20; ++n) added = cut.Add("user" + std::to_string(n), "target") && added;
            return cut.Close();
        });
        EXPECT_TRUE(created);
        // Creating the file succeeded; the failure shows up only when Close reports the cut
        // writes.
        EXPECT_FALSE(closed);
    }

    PairListWriter none;
    // A parent directory that does not exist makes Create fail, and a writer that never opened
    // fails Add and Close as well.
    EXPECT_FALSE(none.Create((dir / "missing" / "pairs").string()));
    EXPECT_FALSE(none.Add("a", "b"));
    EXPECT_FALSE(none.Close());
}

}  // namespace
