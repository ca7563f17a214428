// Target folders in a new PST: paths level by level, suppressed levels, one
// folder per path, class markers, existing folders, and the lookups.
#include "mapi_folder_table.h"
#include "mapi_machine.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "module.h"
#include "velcore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mapi_testing::Collect;
using mapi_testing::Listed;

class MapiTargetFoldersTest : public mapi_testing::SeededSuite {
protected:
    void SetUp() override {
        Settings() = MapiSettings{};
        com_SetGlobal(GLOBAL_MASTERLOG, 0, (machine_->Dir() + "master.log").c_str());
        com_UpdateParams("/D32^");
        static int n = 0;
        std::snprintf(database_, sizeof database_, "%starget%d.pst", machine_->Dir().c_str(), ++n);
        char info[LOGON_INFO_CAP];
        ASSERT_EQ(MapiLogon("", "", database_, sizeof database_, "", info, 0, 0, 0, "OUTLOOK",
                            nullptr, false),
                  LOGON_OK);
        ASSERT_EQ(CreateRootFolder(1, "root", ""), 0);
    }
    void TearDown() override { MapiLogoff(1); }

    // The paths and classes of the target store, re-read.
    std::vector<std::string> Paths() {
        CreateFolderPaths(Session().folders, {Session().session, true}, "");
        std::vector<std::string> paths;
        for (const FolderRecord& r : Session().folders.records)
            if (r.level >= 0) paths.push_back(r.path + (r.cls.empty() ? "" : " =" + r.cls));
        return paths;
    }

    char database_[1024] = "";
};

TEST_F(MapiTargetFoldersTest, APathBecomesNestedFolders) {
    std::string cls;
    ASSERT_EQ(MakeNewFolder("Work^Projects^2024", cls), 0);
    ASSERT_EQ(MakeNewFolder("Work^Projects", cls), 0) << "an existing folder is opened";
    const std::vector<std::string> expected = {
        "Personal Folders^Personal Folders", "Personal Folders^Work",
        "Personal Folders^Work^Projects", "Personal Folders^Work^Projects^2024"};
    EXPECT_EQ(Paths(), expected);
}

TEST_F(MapiTargetFoldersTest, SuppressedLevelsAndSingleFolders) {
    com_UpdateParams("/D49^1^");
    ParseMapiSwitches();
    std::string cls;
    ASSERT_EQ(MakeNewFolder("Mailbox - Ann^Inbox^Old", cls), 0);
    Settings().suppressLevels = 0;
    Settings().createSubfolders = false;
    ASSERT_EQ(MakeNewFolder("A^B", cls), 0);
    const std::vector<std::string> expected = {
        "Personal Folders^A<B", "Personal Folders^Inbox", "Personal Folders^Inbox^Old",
        "Personal Folders^Personal Folders"};
    std::vector<std::string> paths = Paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, expected);
}

TEST_F(MapiTargetFoldersTest, AClassMarkerGivesTheFolderItsClass) {
    std::string cls;
    ASSERT_EQ(MakeNewFolder("People (CLASS=IPF.Contact)", cls), 0);
    EXPECT_EQ(cls, "IPF.Contact");
    const std::vector<std::string> paths = Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Personal Folders^People =IPF.Contact"),
              paths.end());
}

TEST_F(MapiTargetFoldersTest, TheNewRootFolderHasItsClass) {
    ASSERT_EQ(CreateRootFolder(1, "Journal", "IPF.Journal"), 0);
    std::string cls;
    ASSERT_EQ(MakeNewFolder("2024", cls), 0);
    const std::vector<std::string> paths = Paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Personal Folders^Journal =IPF.Journal"),
              paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "Personal Folders^Journal^2024"), paths.end());
    EXPECT_EQ(CreateRootFolder(5, "root", ""), 4) << "no such store";
}

// /D151: the folder /CAP names, following the target store in the folder
// table, is the root new folders go below; no top-level folder is made. A
// /CAP name nothing follows leaves the named top-level folder to be made.
TEST_F(MapiTargetFoldersTest, PublicFoldersGoBelowTheCapFolder) {
    std::string cls;
    ASSERT_EQ(MakeNewFolder("Shared^Projects", cls), 0);
    Paths();
    Settings().publicFolders = true;
    Settings().publicRoot = "projects";
    ASSERT_EQ(CreateRootFolder(1, "Imported", ""), 0);
    ASSERT_EQ(MakeNewFolder("2024", cls), 0);
    Settings().publicRoot = "Nowhere";
    ASSERT_EQ(CreateRootFolder(1, "Imported", ""), 0);
    ASSERT_EQ(MakeNewFolder("2025", cls), 0);
    std::vector<std::string> paths = Paths();
    std::sort(paths.begin(), paths.end());
    const std::vector<std::string> expected = {
        "Personal Folders^Imported", "Personal Folders^Imported^2025", "Personal Folders^Personal Folders",
        "Personal Folders^Shared", "Personal Folders^Shared^Projects", "Personal Folders^Shared^Projects^2024"};
    EXPECT_EQ(paths, expected);
}

// /ZELT: new folders go below the inbox, except a path the folder map
// places and one that names the true root.
TEST_F(MapiTargetFoldersTest, UnderZeltNewFoldersGoBelowTheInbox) {
    std::string cls;
    ASSERT_EQ(MakeNewFolder("Inbox", cls), 0);
    Session().inboxEntryId = Session().madeFolder;
    Settings().zelt = true;
    ASSERT_EQ(MakeNewFolder("Work^A", cls), 0);
    ASSERT_EQ(MakeNewFolder("root\\Top", cls), 0);
    std::vector<std::string> paths = Paths();
    std::sort(paths.begin(), paths.end());
    const std::vector<std::string> expected = {
        "Personal Folders^Inbox", "Personal Folders^Inbox^Work", "Personal Folders^Inbox^Work^A",
        "Personal Folders^Personal Folders", "Personal Folders^Top"};
    EXPECT_EQ(paths, expected);
}

TEST_F(MapiTargetFoldersTest, FindFolderByNameOrPath) {
    std::string cls;
    MakeNewFolder("Archive^Inbox", cls);
    MakeNewFolder("Inbox^Sub", cls);
    Paths();
    const auto& records = Session().folders.records;
    const int inbox = FindFolder("inbox", 0);
    ASSERT_GE(inbox, 0);
    EXPECT_EQ(records[inbox].path, "Personal Folders^Archive^Inbox") << "the first in table order";
    const int exact = FindFolder("Personal Folders/Inbox", 0);
    ASSERT_GE(exact, 0);
    EXPECT_EQ(records[exact].path, "Personal Folders^Inbox");
    const int sub = FindFolder("Personal Folders^Inbox", 1);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(records[sub].path, "Personal Folders^Inbox^Sub");
    EXPECT_EQ(FindFolder("Personal Folders^Inbox^Sub", 1), -2);
    EXPECT_EQ(FindFolder("Nowhere", 0), -1);
}

TEST(MapiStorePrefixTest, OnlyPstAndMailboxLevelsGo) {
    EXPECT_EQ(StripStorePrefix("Personal Folders^Inbox"), "Inbox");
    EXPECT_EQ(StripStorePrefix("mailbox - Ann^Inbox^Old"), "Inbox^Old");
    EXPECT_EQ(StripStorePrefix("Archive^Inbox"), "Archive^Inbox");
    EXPECT_EQ(StripStorePrefix("Personal Folders"), "Personal Folders");
}

}  // namespace
