// "folders.nch": texts within their fields, "Inbox" as "OE Inbox", message
// files outside the store directory left out, and a damaged file refused.
#include "folders_nch.h"
#include "mbx_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

class FoldersNchTest : public TempDirTest {};

TEST_F(FoldersNchTest, ReadsWholeRecordsWithinTheirFields) {
    // Three records from the builder; the hand-made record below goes in front of them, so it
    // reads back first and "inbox" becomes index 1.
    std::string file = oefixture::BuildFoldersNch(
        {{"inbox", "Inbox.mbx"}, {"Sent Items", "Sent Items.dbx"}, {"Drafts", "Drafts.dbx"}});
    // A display name that fills its field without a NUL ends at the field.
    std::string full(oefixture::kNchRecordSize, '\0');
    // The display name takes every byte before the file name field, so no NUL ends it: the reader
    // must stop at the field's end rather than run on into "N.dbx".
    full.replace(0, oefixture::kNchFileNameAt, std::string(oefixture::kNchFileNameAt, 'N'));
    full.replace(oefixture::kNchFileNameAt, 5, "N.dbx");
    // Inserted straight after the header, a record of exactly kNchRecordSize bytes keeps the file
    // whole records.
    file.insert(oefixture::kNchHeaderSize, full);
    WriteFile(Dir() + "folders.nch", file);
    std::vector<NchFolder> folders;
    ASSERT_TRUE(ReadFoldersNch(Dir(), folders));
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].name, std::string(oefixture::kNchFileNameAt, 'N'));
    EXPECT_EQ(folders[0].file, "N.dbx");
    // Written as "inbox" in lower case, yet still given the "OE Inbox" name.
    EXPECT_EQ(folders[1].name, "OE Inbox");
    EXPECT_EQ(folders[1].file, "Inbox.mbx");
    EXPECT_EQ(folders[3].name, "Drafts");
}

TEST_F(FoldersNchTest, SkipsMessageFilesOutsideTheStoreDirectory) {
    WriteFile(Dir() + "folders.nch",
              oefixture::BuildFoldersNch({{"a", "../a.dbx"}, {"b", "/etc/passwd"}, {"c", "sub\\c.dbx"}, {"d", ".."},
                                          {"e", ""}, {"f", "f.dbx"}}));
    std::vector<NchFolder> folders;
    ASSERT_TRUE(ReadFoldersNch(Dir(), folders));
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].file, "f.dbx");
}

TEST_F(FoldersNchTest, AMissingOrDamagedIndexListsNoFolder) {
    const std::string two = oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"}, {"Archive", "Old.mbx"}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"shorter than its header", std::string(100, 'x')},
        {"a header only", two.substr(0, oefixture::kNchHeaderSize)},
        {"a torn last record", two.substr(0, two.size() - 1)},
        {"a record and a piece", oefixture::BuildFoldersNch({{"Inbox", "Inbox.dbx"}}, 300)},
    };
    // A stale entry shows that the reader empties its output before it fails; here no folders.nch
    // has been written yet.
    std::vector<NchFolder> folders{{"stale", "stale.dbx"}};
    EXPECT_FALSE(ReadFoldersNch(Dir(), folders));
    EXPECT_TRUE(folders.empty());
    for (const Case& c : cases) {
        WriteFile(Dir() + "folders.nch", c.bytes);
        folders = {{"stale", "stale.dbx"}};
        EXPECT_FALSE(ReadFoldersNch(Dir(), folders)) << c.name;
        EXPECT_TRUE(folders.empty()) << c.name;
    }
}

}  // namespace
