// The folder list a logon builds from the test mailbox: the tree's paths,
// the folders left out, the filters, and the lookups on the list.
#include "gw_module_fixture.h"

namespace gw_testing {
namespace {

using Texts = std::vector<std::string>;

// One row of the tree table. The name becomes the test name, and `switches` goes to Switches
// before the logon. `adrType` goes to LogOn. `folders` is the exact list FolderTexts must return,
// in order. Each text is the path with '^' between levels, followed by a "{VL:n:FCLASS:m}" tag.
struct TreeCase {
    const char* name;
    const char* switches;
    int adrType;
    Texts folders;
};

// Every expected list is in sorted byte order, so "Q1<Q2" comes after "Mailbox". "Trash" appears
// in every row, even under the shared-only and calendar-only filters. The "not shared only" row
// drops both A^B and A^B^C, so leaving out a folder also leaves out the folders below it. The
// address-book row passes the address type as a bare 1.
const TreeCase kTreeCases[] = {
    {"whole tree", "", ADRTYPE_MAIL,
     {"A {VL:0:FCLASS:0}", "A^B {VL:1:FCLASS:0}", "A^B^C {VL:0:FCLASS:0}", "Calendar {VL:0:FCLASS:2}",
      "Contacts^Friends {VL:0:FCLASS:0}", "D {VL:0:FCLASS:0}", "Finder {VL:0:FCLASS:0}",
      "Mailbox {VL:2:FCLASS:0}", "Q1<Q2 {VL:0:FCLASS:0}", "Sent Items {VL:1:FCLASS:0}",
      "Trash {VL:1:FCLASS:0}"}},
    {"not shared only", "/D70^1", ADRTYPE_MAIL,
     {"A {VL:0:FCLASS:0}", "Calendar {VL:0:FCLASS:2}", "Contacts^Friends {VL:0:FCLASS:0}",
      "D {VL:0:FCLASS:0}", "Finder {VL:0:FCLASS:0}", "Mailbox {VL:2:FCLASS:0}", "Q1<Q2 {VL:0:FCLASS:0}",
      "Sent Items {VL:1:FCLASS:0}", "Trash {VL:1:FCLASS:0}"}},
    {"shared only", "/D70^6", ADRTYPE_MAIL,
     {"A^B {VL:1:FCLASS:0}", "A^B^C {VL:0:FCLASS:0}", "Trash {VL:1:FCLASS:0}"}},
    {"calendar folders only", "/D228^6", ADRTYPE_MAIL, {"Calendar {VL:0:FCLASS:2}", "Trash {VL:1:FCLASS:0}"}},
    {"no query folders", "/D156", ADRTYPE_MAIL,
     {"A {VL:0:FCLASS:0}", "A^B {VL:1:FCLASS:0}", "A^B^C {VL:0:FCLASS:0}", "Calendar {VL:0:FCLASS:2}",
      "Contacts^Friends {VL:0:FCLASS:0}", "D {VL:0:FCLASS:0}", "Mailbox {VL:2:FCLASS:0}",
      "Q1<Q2 {VL:0:FCLASS:0}", "Sent Items {VL:1:FCLASS:0}", "Trash {VL:1:FCLASS:0}"}},
    {"address books", "/D228^12", 1,
     {"Frequent Contacts {VL:5:FCLASS:1}", "Novell GroupWise Address Book {VL:4:FCLASS:1}",
      "Sent Items {VL:1:FCLASS:0}", "Trash {VL:1:FCLASS:0}", "Work {VL:1:FCLASS:1}"}},
    {"tasks", "/D228^12", ADRTYPE_TASKS,
     {"Sent Items {VL:1:FCLASS:0}", "Tasks {VL:0:FCLASS:3}", "Trash {VL:1:FCLASS:0}"}},
};

// Runs one logon per TreeCase on the GroupWiseTest fixture, which supplies Switches, LogOn and
// FolderTexts.
class FolderTreeTest : public GroupWiseTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(FolderTreeTest, ListsTheFoldersInSortedOrder) {
    // The switches are set before LogOn because the logon builds the list they filter.
    Switches(GetParam().switches);
    ASSERT_EQ(LogOn("ann", "ann-pw", GetParam().adrType), LOGON_OK);
    EXPECT_EQ(FolderTexts(), GetParam().folders);
    // A second listing neither adds the trash again nor reorders.
    EXPECT_EQ(FolderTexts(), GetParam().folders);
}

// Test names may not hold spaces, so each space becomes '_'; for example, "whole tree" becomes
// "whole_tree".
INSTANTIATE_TEST_SUITE_P(Trees, FolderTreeTest, ::testing::ValuesIn(kTreeCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
});

TEST_F(GroupWiseTest, SkippedFoldersAreLogged) {
    // Two switches in one string: the shared-value filter 1 and the query-folder filter. The log
    // must give each skip with its reason and the names chosen for the four special folders.
    Switches("/D70^1^/D156");
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const std::string log = Log();
    EXPECT_NE(log.find("VL Info: Skipping folder with shared value 1: B"), std::string::npos);
    EXPECT_NE(log.find("VL Info: Skipping query folder Finder"), std::string::npos);
    EXPECT_NE(log.find("Allowing GW folders with shared value of 1"), std::string::npos);
    EXPECT_NE(log.find("Mailbox=Mailbox, Sent=Sent Items, Trash=Trash, Calendar=Calendar"), std::string::npos);
}

TEST_F(GroupWiseTest, TrueFolderAndFolderLookups) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    const Texts folders = FolderTexts();
    char name[FOLDER_NAME_CAP] = "";
    // Index 2 is the third entry of the whole tree ("A", "A^B", "A^B^C"). It is returned as-is,
    // with the path that uses '^' separators.
    EXPECT_EQ(GetTrueFolder(2, name), 2);
    EXPECT_STREQ(name, "A^B^C");
    // The whole tree has 11 entries, so index 11 is one past the end. The call gives -1, empties
    // the name and logs the number.
    EXPECT_EQ(GetTrueFolder(static_cast<int>(folders.size()), name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_NE(Log().find("VL Error: Folder number 11 is outside the folder list"), std::string::npos);

    Ref<gw::IGWFolder> folder;
    // A lower-case path with '/' separators still finds "A^B", and the call returns 1.
    ASSERT_EQ(FindGWFolder("a/b", &folder.p, 0, -1), 1);
    EXPECT_EQ(ReadText([&](com::BSTR* t) { return folder->get_Name(t); }), "B");
    // The reference is released before folder.p is handed to FindGWFolder again.
    com::SafeRelease(folder.p);
    EXPECT_EQ(FindGWFolder("A/B", &folder.p, gw::egwFolderCalendar, -1), 0);
    EXPECT_NE(Log().find("VL Info: skipping folder A^B, incorrect type"), std::string::npos);
    // With an empty path and 3 as the last argument, the folder found is "Calendar", the fourth
    // entry of the list.
    ASSERT_EQ(FindGWFolder("", &folder.p, 0, 3), 1);
    EXPECT_EQ(ReadText([&](com::BSTR* t) { return folder->get_Name(t); }), "Calendar");
}

TEST_F(GroupWiseTest, AFullListLogsTheFirstFolderLeftOut) {
    ASSERT_EQ(LogOn("ann", "ann-pw"), LOGON_OK);
    auto& folders = Session().folders;
    // Resizing to one below kMaxGwFolders leaves room for exactly one entry, so "Last" fits and
    // the next two are refused.
    folders.resize(kMaxGwFolders - 1);
    EXPECT_TRUE(AddFolderEntry("Last", "Last", 0, FCLASS_MAIL, 0));
    EXPECT_FALSE(AddFolderEntry("Over", "Over", 0, FCLASS_MAIL, 0));
    EXPECT_FALSE(AddFolderEntry("Further", "Further", 0, FCLASS_MAIL, 0));
    const std::string log = Log();
    EXPECT_NE(log.find("Over and the folders after it are not listed"), std::string::npos);
    // Only the first refused entry is named in the log; "Further" is refused silently.
    EXPECT_EQ(log.find("Further"), std::string::npos);
}

// A task query that never completes is given up after its minute, polled
// every 20 ms by the clock, and the "Tasks" entry lists what it found.
TEST_F(GroupWiseTest, TaskQueryGivesUpAfterAMinute) {
    const std::string po = Dir() + "po/";
    // The seeded post office is copied into the test directory, so the mailbox change below stays
    // out of the shared seed.
    fs::copy(SeededPostOffice(), po, fs::copy_options::recursive);
    {
        // The block scope closes the mailbox database before the logon opens it again.
        std::shared_ptr<gw::Db> mailbox;
        ASSERT_EQ(gw::Db::Open(gw::MailboxFile(po, "ann"), false, &mailbox), com::S_OK);
        // A value of -1 keeps the task query from ever completing.
        mailbox->SetInfo("query_refreshes", "-1");
    }
    gw::SetPostOffice(po);
    Switches("/DEBUG");
    ASSERT_EQ(LogOn("ann", "ann-pw", ADRTYPE_TASKS), LOGON_OK);
    // 60000 / 20 = 3000 polls: one minute at 20 ms each. The test clock counts sleeps instead of
    // waiting.
    EXPECT_EQ(clock_.sleeps, 60000 / 20);
    EXPECT_NE(Log().find("debug: task query timeout"), std::string::npos);
    const Texts folders = FolderTexts();
    // After the timeout, the "Tasks" entry is still listed.
    EXPECT_NE(std::find(folders.begin(), folders.end(), "Tasks {VL:0:FCLASS:3}"), folders.end());
}

}  // namespace
}  // namespace gw_testing
