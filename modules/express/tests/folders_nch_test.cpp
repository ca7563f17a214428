// "folders.nch": whole records only, texts within their fields, "Inbox" as
// "OE Inbox", and message files outside the store directory left out.
#include "folders_nch.h"
#include "mbx_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

class FoldersNchTest : public TempDirTest {};

TEST_F(FoldersNchTest, ReadsWholeRecordsWithinTheirFields) {
    std::string file = oefixture::BuildFoldersNch(
        {{"inbox", "Inbox.mbx"}, {"Sent Items", "Sent Items.dbx"}, {"Drafts", "Drafts.dbx"}}, 300);
    // A display name that fills its field without a NUL ends at the field.
    std::string full(oefixture::kNchRecordSize, '\0');
    full.replace(0, oefixture::kNchFileNameAt, std::string(oefixture::kNchFileNameAt, 'N'));
    full.replace(oefixture::kNchFileNameAt, 5, "N.dbx");
    file.insert(oefixture::kNchHeaderSize, full);
    WriteFile(Dir() + "folders.nch", file);
    std::vector<NchFolder> folders;
    ASSERT_TRUE(ReadFoldersNch(Dir(), folders));
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders[0].name, std::string(oefixture::kNchFileNameAt, 'N'));
    EXPECT_EQ(folders[0].file, "N.dbx");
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

TEST_F(FoldersNchTest, AMissingOrShortFile) {
    std::vector<NchFolder> folders;
    EXPECT_FALSE(ReadFoldersNch(Dir(), folders));
    WriteFile(Dir() + "folders.nch", std::string(100, 'x'));
    EXPECT_TRUE(ReadFoldersNch(Dir(), folders));
    EXPECT_TRUE(folders.empty());
}

}  // namespace
