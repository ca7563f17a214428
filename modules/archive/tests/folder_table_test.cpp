/*
 * Tests the folder table. The listing must not depend on the order folders were added, and
 * GetTrueFolder indexes follow the latest sort. Either stored name can be fetched, and a full
 * table refuses entries.
 */
#include "folder_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collect appends each reported text here; each test clears it before reporting.
std::vector<std::string> gListed;
int Collect(const char* text) {
    gListed.emplace_back(text);
    return 0;
}

ArchiveFolder Entry(const std::string& name, int count = 0) {
    // Display, second text and sort name are all the given name; the listings show FCLASS_MAIL as
    // class 0.
    return {name, name, name, count, FCLASS_MAIL};
}

TEST(ArchiveFolderTable, ListsInCaseFoldedOrderWhateverTheInputOrder) {
    // Both input orders must give one listing. Folding puts "Alpha" before "alpha2", and raw bytes
    // put "BETA" before "beta".
    for (const std::vector<std::string>& input :
         {std::vector<std::string>{"beta", "Alpha", "BETA", "alpha2"},
          std::vector<std::string>{"BETA", "alpha2", "beta", "Alpha"}}) {
        ArchiveFolderTable table(10);
        for (const std::string& name : input) table.Add(Entry(name, 3));
        gListed.clear();
        table.SortAndReport(Collect);
        EXPECT_EQ(gListed,
                  (std::vector<std::string>{"Alpha {VL:3:FCLASS:0}", "alpha2 {VL:3:FCLASS:0}",
                                            "BETA {VL:3:FCLASS:0}", "beta {VL:3:FCLASS:0}"}));
    }
}

std::string TrueFolder(const ArchiveFolderTable& table, int FolderNumber,
                       ArchiveFolderName which = ArchiveFolderName::Display) {
    char name[FOLDER_NAME_CAP];
    ArchiveTrueFolder(table, FolderNumber, which, name);
    return name;
}

TEST(ArchiveFolderTable, TrueFolderAddressesTheNewlySortedTable) {
    ArchiveFolderTable table(10);
    table.Add(Entry("b"));
    table.Add(Entry("a"));
    // Sorted to a, b, so index 1 is b. After Clear, B and c sort to B, c, so index 1 is c and
    // index 2 is past the end.
    table.SortAndReport(nullptr);
    EXPECT_EQ(TrueFolder(table, 1), "b");

    table.Clear();
    table.Add(Entry("c"));
    table.Add(Entry("B"));
    table.SortAndReport(nullptr);
    EXPECT_EQ(TrueFolder(table, 1), "c");
    EXPECT_EQ(TrueFolder(table, 2), "");
}

TEST(ArchiveFolderTable, TrueFolderGivesTheListedOrTheSortName) {
    ArchiveFolderTable table(10);
    table.Add({"Caf\xc3\xa9", "/archives/Caf\xe9.CCA", "Caf\xe9", 0, FCLASS_MAIL});
    EXPECT_EQ(TrueFolder(table, 0, ArchiveFolderName::Display), "Caf\xc3\xa9");
    EXPECT_EQ(TrueFolder(table, 0, ArchiveFolderName::Sort), "Caf\xe9");
    EXPECT_EQ(TrueFolder(table, 1, ArchiveFolderName::Sort), "");
}

// Capacity 2: the third Add answers false and the size stays 2.
TEST(ArchiveFolderTable, AFullTableLeavesFurtherFoldersOut) {
    ArchiveFolderTable table(2);
    EXPECT_TRUE(table.Add(Entry("a")));
    EXPECT_TRUE(table.Add(Entry("b")));
    EXPECT_FALSE(table.Add(Entry("c")));
    EXPECT_EQ(table.Size(), 2u);
}

}  // namespace
