// Free attachment names: a counter per name, seeded once from the directory.
#include "archive_test_files.h"
#include "html_unique_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(UniqueNames, CountsOnFromWhatTheDirectoryHeld) {
    const fs::path root = FreshTestDir("velhtml-names");
    const std::string dir = root.string() + "/";
    for (const char* existing : {"a.png", "a(2).png", "a(4).png", "b"})
        std::ofstream(root / existing) << "x";
    UniqueNames names;
    EXPECT_EQ(names.Claim(dir, "a.png"), "a(3).png");
    EXPECT_EQ(names.Claim(dir, "a.png"), "a(5).png");
    EXPECT_EQ(names.Claim(dir, "b"), "b(2)");
    EXPECT_EQ(names.Claim(dir, "c/..\\d.txt"), "c_._d.txt");
    // A file made after the directory was read is not seen again; what the
    // caller reports taken is.
    names.Take(dir, "a(6).png");
    EXPECT_EQ(names.Claim(dir, "a.png"), "a(7).png");
    EXPECT_EQ(names.Claim(root.string() + "/other/", "a.png"), "a.png");
    fs::remove_all(root);
}

TEST(UniqueNames, ManyOfOneNameStayUniqueAndLongNamesKeepTheirExtension) {
    UniqueNames names;
    std::set<std::string> seen;
    for (int i = 0; i < 100001; ++i)
        ASSERT_TRUE(seen.insert(names.Claim("/nonexistent/", "image001.png")).second) << i;
    EXPECT_TRUE(seen.count("image001(100001).png"));

    const std::string longBase(194, 'x');
    const std::string first = names.Claim("/nonexistent/", longBase + ".pdf");
    const std::string second = names.Claim("/nonexistent/", longBase + ".pdf");
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(second.size() - 7), "(2).pdf");

    // No room for a counter beside an extension that fills the name: a hash.
    const std::string longExt = "." + std::string(198, 'e');
    const std::string one = names.Claim("/nonexistent/", "a" + longExt);
    const std::string two = names.Claim("/nonexistent/", "a" + longExt);
    EXPECT_NE(one, two);
    EXPECT_EQ(two[0], '~');
}

// Names taken before many others (kept apart from the newest ones) stay taken.
TEST(UniqueNames, NamesHandedOutLongAgoStayTaken) {
    UniqueNames names;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        ASSERT_EQ(names.Claim("/nonexistent/", name), name);
    }
    names.Take("/nonexistent/", "moved.txt");
    for (int i = 0; i < 5000; ++i) {
        const std::string stem = "n" + std::to_string(i);
        ASSERT_EQ(names.Claim("/nonexistent/", stem + ".txt"), stem + "(2).txt") << i;
    }
    EXPECT_EQ(names.Claim("/nonexistent/", "moved.txt"), "moved(2).txt");
}

}  // namespace
