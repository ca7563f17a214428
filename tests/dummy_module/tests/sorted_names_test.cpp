// Folder listings in byte order, sorted in memory or in runs on disk.
#include "sorted_names.h"

#include "temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SortedNamesTest : public TempDirTest {
protected:
    // The names as Next hands them out.
    static std::vector<std::string> ReadBack(SortedNames& sorted) {
        std::vector<std::string> out;
        while (const char* name = sorted.Next()) out.push_back(name);
        return out;
    }
};

// Names that are not in order, "m<number>.eml" with the numbers shuffled.
std::vector<std::string> Shuffled(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("m" + std::to_string((i * 7919) % count) + ".eml");
    return names;
}

TEST_F(SortedNamesTest, HandsOutNamesInByteOrderHoweverManyRunsTheyTake) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        size_t runNames;
    } const cases[] = {
        {"empty", {}, 4},
        {"one name", {"only.eml"}, 4},
        {"within one run", {"c.eml", "a.json", "b.eml"}, 4},
        {"exactly one run", {"d", "c", "b", "a"}, 4},
        {"several runs", Shuffled(50), 7},
        {"prefixes of each other", {"abc", "ab", "a", "abcd", "b", "a.eml", "ab.eml"}, 2},
        {"bytes above ASCII after it", {"\xc3\xa9t\xc3\xa9.eml", "z.eml", "e.eml", "~.eml"}, 1},
        {"more runs than are merged at once", Shuffled(1000), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SortedNames sorted(Dir(), c.runNames);
        for (const std::string& name : c.names) ASSERT_TRUE(sorted.Add(name)) << sorted.Error();
        std::vector<std::string> expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ReadBack(sorted), expected);
        EXPECT_EQ(sorted.Error(), "");
        EXPECT_EQ(sorted.Next(), nullptr);
        // The runs have no names on disk, so nothing is left behind.
        EXPECT_TRUE(std::filesystem::is_empty(dir_));
    }
}

TEST_F(SortedNamesTest, ARunThatCannotBeWrittenIsAFailureNotAShortListing) {
    SortedNames fits(Dir() + "missing", 4);
    for (const char* name : {"b", "a"}) EXPECT_TRUE(fits.Add(name));
    EXPECT_EQ(ReadBack(fits), (std::vector<std::string>{"a", "b"}));

    SortedNames spills(Dir() + "missing", 2);
    EXPECT_TRUE(spills.Add("b"));
    EXPECT_FALSE(spills.Add("a"));
    EXPECT_NE(spills.Error().find(Dir() + "missing"), std::string::npos) << spills.Error();
    EXPECT_EQ(spills.Next(), nullptr);
}

}  // namespace
