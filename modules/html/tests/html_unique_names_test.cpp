// Free attachment names: the directory says what is taken, a bounded table of
// counters says where to look first.
#include "archive_test_files.h"
#include "html_unique_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A claim as the archive makes it: the file is put under the claimed name
// before the next claim.
std::string ClaimAndMake(UniqueNames& names, const std::string& dir, const std::string& wanted) {
    const std::string name = names.Claim(dir, wanted);
    std::ofstream(dir + name) << "x";
    return name;
}

void MakeFiles(const std::string& dir, const std::vector<std::string>& files) {
    for (const std::string& f : files) std::ofstream(dir + f) << "x";
}

// "report.pdf" and "report(2).pdf" up to "report(last).pdf".
std::vector<std::string> Reports(int last) {
    std::vector<std::string> files{"report.pdf"};
    for (int n = 2; n <= last; ++n) files.push_back("report(" + std::to_string(n) + ").pdf");
    return files;
}

TEST(UniqueNames, ClaimsFollowWhatTheDirectoryHolds) {
    struct Case {
        const char* label;
        std::vector<std::string> existing;
        std::vector<std::string> wanted;
        std::vector<std::string> expected;  // one claim each, in turn
    } const cases[] = {
        {"free name", {}, {"a.png"}, {"a.png"}},
        {"cleaned", {}, {"c/..\\d.txt"}, {"c_._d.txt"}},
        {"no extension", {"b"}, {"b", "b"}, {"b(2)", "b(3)"}},
        {"gap filled, then on past the next taken", {"a.png", "a(2).png", "a(4).png"},
         {"a.png", "a.png"}, {"a(3).png", "a(5).png"}},
        {"a long run found anew", Reports(50), {"report.pdf", "report.pdf"},
         {"report(51).pdf", "report(52).pdf"}},
        {"the first free after a short run", {"x.txt", "x(2).txt"}, {"x.txt"}, {"x(3).txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDir root("velhtml-names");
        MakeFiles(root.Text(), c.existing);
        UniqueNames names;
        for (size_t i = 0; i < c.wanted.size(); ++i)
            EXPECT_EQ(ClaimAndMake(names, root.Text(), c.wanted[i]), c.expected[i]) << i;
    }
}

// The counter table forgets; the disk does not. A fresh table over a
// directory of a long run with a gap lands on a free name, never a taken one.
TEST(UniqueNames, NoCounterFindsAFreeNameInFewChecks) {
    TestDir root("velhtml-names");
    std::vector<std::string> existing = Reports(50);
    for (int n = 52; n <= 70; ++n) existing.push_back("report(" + std::to_string(n) + ").pdf");
    MakeFiles(root.Text(), existing);
    std::set<std::string> taken(existing.begin(), existing.end());
    for (int i = 0; i < 3; ++i) {
        UniqueNames names;
        const std::string name = ClaimAndMake(names, root.Text(), "report.pdf");
        EXPECT_TRUE(taken.insert(name).second) << name;
        EXPECT_EQ(name.rfind("report(", 0), 0u) << name;
    }
    // A name freed on the disk is free again for the one whose counter passed it.
    UniqueNames names;
    EXPECT_EQ(ClaimAndMake(names, root.Text(), "t.txt"), "t.txt");
    EXPECT_EQ(ClaimAndMake(names, root.Text(), "t.txt"), "t(2).txt");
    fs::remove(root.Path() / "t.txt");
    EXPECT_EQ(ClaimAndMake(names, root.Text(), "t.txt"), "t.txt");
}

TEST(UniqueNames, ManyOfOneNameStayUniqueAndLongNamesKeepTheirExtension) {
    TestDir root("velhtml-names");
    const std::string dir = root.Text();
    UniqueNames names;
    std::set<std::string> seen;
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(seen.insert(ClaimAndMake(names, dir, "image001.png")).second) << i;
    EXPECT_TRUE(seen.count("image001(3000).png"));
    UniqueNames fresh;
    EXPECT_EQ(fresh.Claim(dir, "image001.png"), "image001(3001).png");

    const std::string longBase(194, 'x');
    const std::string first = ClaimAndMake(names, dir, longBase + ".pdf");
    const std::string second = ClaimAndMake(names, dir, longBase + ".pdf");
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(second.size() - 7), "(2).pdf");

    // No room for a counter beside an extension that fills the name: a hash.
    const std::string longExt = "." + std::string(198, 'e');
    const std::string one = ClaimAndMake(names, dir, "a" + longExt);
    const std::string two = ClaimAndMake(names, dir, "a" + longExt);
    const std::string three = ClaimAndMake(names, dir, "a" + longExt);
    EXPECT_NE(one, two);
    EXPECT_NE(two, three);
    EXPECT_EQ(two[0], '~');
}

// More wanted names than the counter table keeps: the names handed out
// before it was dropped stay taken.
TEST(UniqueNames, NamesHandedOutLongAgoStayTaken) {
    TestDir root("velhtml-names");
    const std::string dir = root.Text();
    UniqueNames names;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        ASSERT_EQ(ClaimAndMake(names, dir, name), name);
    }
    for (int round = 2; round <= 3; ++round)
        for (int i = 0; i < 5000; ++i) {
            const std::string stem = "n" + std::to_string(i);
            ASSERT_EQ(ClaimAndMake(names, dir, stem + ".txt"),
                      stem + "(" + std::to_string(round) + ").txt")
                << i;
        }
}

// A message file is written under a temporary name: its claimed name is not
// handed out again while it is written.
TEST(UniqueNames, ANameClaimedForLaterStaysTakenUntilTheNextOne) {
    TestDir root("velhtml-names");
    const std::string dir = root.Text();
    UniqueNames names;
    EXPECT_EQ(names.ClaimForLater(dir, "Hello.htm"), "Hello.htm");
    EXPECT_EQ(ClaimAndMake(names, dir, "Hello.htm"), "Hello(2).htm");
    EXPECT_EQ(names.ClaimForLater(dir, "Other.htm"), "Other.htm");
    EXPECT_EQ(names.Claim(dir, "Hello.htm"), "Hello.htm");
}

}  // namespace
