// The lists window's actions on the configuration model, without widgets.
#include "batch_grid.h"
#include "folder_lists.h"
#include "grid_rows.h"
#include "migration_report.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Indexes into convertLists: 0 is the mail page's list and 1 is the contacts page's list.
constexpr size_t kMail = 0, kContacts = 1;

std::vector<std::string> Paths(const std::vector<FolderItem>& list) {
    std::vector<std::string> paths;
    for (const FolderItem& item : list) paths.push_back(item.path);
    return paths;
}

std::vector<bool> Checks(const std::vector<FolderItem>& list) {
    std::vector<bool> checks;
    for (const FolderItem& item : list) checks.push_back(item.checked);
    return checks;
}

class FolderListsTest : public ::testing::Test {
protected:
    // The mail list is filled out of order and in mixed case before ConfigurationRead, so the
    // tests see the model's own sorting.
    FolderListsTest() {
        configuration_.convertLists[kMail] = {{"Projects (old)", true}, {"inbox/A//B", false}, {"Inbox", true}};
        configuration_.convertLists[kContacts] = {{"Contacts", true}};
        model_.ConfigurationRead();
    }

    Configuration configuration_;
    int modified_ = 0;
    FolderListsModel model_{configuration_, [this] { ++modified_; }};
};

TEST_F(FolderListsTest, TheMailListIsSortedWithoutRegardToCase) {
    // Case is ignored, so "Inbox" comes before its longer "inbox/A//B" and both come before
    // "Projects (old)".
    EXPECT_EQ(Paths(model_.List(kMail)), (std::vector<std::string>{"Inbox", "inbox/A//B", "Projects (old)"}));
}

// A count is appended as " (n)" only when asked for and only when one was set. Exclude and map
// both store the plain path. The exclude also unchecks the item, and each action notifies once.
TEST_F(FolderListsTest, ExcludeAndMapReceiveThePathWhateverCountIsShown) {
    model_.counts().Set(kMail, "Projects (old)", 42);
    EXPECT_EQ(model_.counts().Shown(kMail, model_.List(kMail)[2], true), "Projects (old) (42)");
    EXPECT_EQ(model_.counts().Shown(kMail, model_.List(kMail)[2], false), "Projects (old)");
    EXPECT_EQ(model_.counts().Shown(kMail, model_.List(kMail)[0], true), "Inbox") << "no count reported";

    model_.AddToExcludeList(kMail, 2);
    model_.AddToFolderMap(kMail, 2);
    EXPECT_EQ(configuration_.exclude, std::vector<std::string>{"Projects (old)"});
    EXPECT_EQ(configuration_.folderMap[0].oldText, "Projects (old)");
    EXPECT_EQ(model_.List(kMail)[2], (FolderItem{"Projects (old)", false})) << "unchecked by the exclude";
    EXPECT_EQ(modified_, 2);
}

TEST_F(FolderListsTest, ActionsWithoutASelectedItemDoNothing) {
    const Configuration before = configuration_;
    // The missing selection and index 3 (one past the three mail items) both do nothing. So does
    // index 1 in the one-item contacts list. Nothing changes and no notification is sent.
    for (std::optional<size_t> selected : {std::optional<size_t>{}, std::optional<size_t>{3}}) {
        model_.AddToExcludeList(kMail, selected);
        model_.AddToFolderMap(kMail, selected);
    }
    model_.AddToExcludeList(kContacts, 1);
    EXPECT_EQ(configuration_, before);
    EXPECT_EQ(modified_, 0);
}

// The path goes into the first row whose first column is empty, and that row's second column
// stays. With no such row, whether the map is full or empty, nothing changes and no notification
// is sent. Mapping never unchecks the folder.
TEST_F(FolderListsTest, FolderMapTakesTheFirstRowWithAnEmptyFirstColumn) {
    struct Case {
        const char* name;
        std::vector<PairRow> map;
        std::vector<PairRow> expected;
        int modified;
    };
    const Case cases[] = {
        {"a gap keeps its second column", {{"X", "Y"}, {"", "kept"}, {"", ""}},
         {{"X", "Y"}, {"Contacts", "kept"}, {"", ""}}, 1},
        {"full map stays unchanged", {{"X", "Y"}, {"Z", ""}}, {{"X", "Y"}, {"Z", ""}}, 0},
        {"no rows at all", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration_.folderMap = c.map;
        modified_ = 0;
        model_.AddToFolderMap(kContacts, 0);
        EXPECT_EQ(configuration_.folderMap, c.expected);
        EXPECT_EQ(modified_, c.modified);
        EXPECT_TRUE(model_.List(kContacts)[0].checked) << "the mapped folder stays checked";
    }
}

// The earlier "Earlier" entry is dropped. The exclude list becomes the mail paths in the list's
// sorted order, with one notification for the whole action.
TEST_F(FolderListsTest, AddAllReplacesTheExcludeListAndUnchecksEveryMailFolder) {
    configuration_.exclude = {"Earlier"};
    model_.AddAllToExcludeList();
    EXPECT_EQ(configuration_.exclude, (std::vector<std::string>{"Inbox", "inbox/A//B", "Projects (old)"}));
    EXPECT_EQ(Checks(model_.List(kMail)), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(model_.List(kContacts)[0].checked) << "only the mail list";
    EXPECT_EQ(modified_, 1);
}

// Switching on copies the mail paths into the free text. Switching off rebuilds the list from the
// text, sorted with the empty line first, and checks every item. The three notifications are on,
// the text edit and off.
TEST_F(FolderListsTest, ManualEditOnAndOffChecksEveryFolder) {
    model_.SetManualEdit(true);
    EXPECT_TRUE(configuration_.folderTextInUse);
    EXPECT_EQ(configuration_.folderText, Paths(model_.List(kMail)));

    model_.SetFolderText({"zeta", "", "Alpha", "inbox"});
    model_.SetManualEdit(false);
    EXPECT_FALSE(configuration_.folderTextInUse);
    EXPECT_EQ(Paths(model_.List(kMail)), (std::vector<std::string>{"", "Alpha", "inbox", "zeta"}))
        << "sorted without regard to case, empty lines kept";
    EXPECT_EQ(Checks(model_.List(kMail)), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(modified_, 3);
}

// The cut keeps at most 511 bytes and never splits a UTF-8 sequence. The "a" line stops at 510
// because the two-byte character would end at byte 512. The "b" line is cut to 511. A short text
// with a multi-byte character is left as it is.
TEST_F(FolderListsTest, ManualEditOffCutsLongLinesAtACharacterBoundary) {
    model_.SetManualEdit(true);
    // 510 bytes then a two-byte character that would end at byte 512.
    model_.SetFolderText({std::string(510, 'a') + "\xC3\xA9", std::string(600, 'b')});
    model_.SetManualEdit(false);
    EXPECT_EQ(model_.List(kMail)[0].path, std::string(510, 'a'));
    EXPECT_EQ(model_.List(kMail)[1].path, std::string(511, 'b'));
    EXPECT_EQ(CutItemText("Posteingang/\xC3\xBC" "ber"), "Posteingang/\xC3\xBC" "ber");
}

// ClearList also empties the free text and the counts, so "Inbox" shows without "(3)" afterwards.
// The four notifications are the two CheckAll calls, the toggle and the clear.
TEST_F(FolderListsTest, SelectAllNoneAndClearWithoutAsking) {
    model_.CheckAll(kMail, true);
    EXPECT_EQ(Checks(model_.List(kMail)), (std::vector<bool>{true, true, true}));
    model_.CheckAll(kMail, false);
    EXPECT_EQ(Checks(model_.List(kMail)), (std::vector<bool>{false, false, false}));
    model_.ToggleChecked(kMail, 1);
    EXPECT_EQ(Checks(model_.List(kMail)), (std::vector<bool>{false, true, false}));

    configuration_.folderText = {"typed"};
    model_.counts().Set(kMail, "Inbox", 3);
    model_.ClearList(kMail);
    EXPECT_TRUE(model_.List(kMail).empty());
    EXPECT_TRUE(configuration_.folderText.empty()) << "the mail page's free text too";
    EXPECT_EQ(model_.counts().Shown(kMail, {"Inbox", true}, true), "Inbox");
    EXPECT_EQ(modified_, 4);
}

// Every page asks the same question through the callback, and "no" leaves everything as it was.
// After "yes" the 40-row translation grid shrinks back to its starting size and the contacts list
// is untouched. Each page notifies once.
TEST_F(FolderListsTest, ClearDataAsksFirst) {
    configuration_.exclude = {"Trash"};
    configuration_.translation[0] = {"old@a", "new@b"};
    configuration_.translation.resize(40);
    std::vector<std::string> asked;
    const auto answer = [&](bool yes) {
        return [&asked, yes](std::string_view question) {
            asked.emplace_back(question);
            return yes;
        };
    };
    for (ListsPage page : {ListsPage::kMailFolders, ListsPage::kExcludeList, ListsPage::kTranslation})
        model_.ClearData(page, answer(false));
    EXPECT_EQ(asked, std::vector<std::string>(3, std::string(kClearDataQuestion)));
    EXPECT_EQ(model_.List(kMail).size(), 3u);
    EXPECT_EQ(modified_, 0);

    for (ListsPage page : {ListsPage::kMailFolders, ListsPage::kExcludeList, ListsPage::kTranslation})
        model_.ClearData(page, answer(true));
    EXPECT_TRUE(model_.List(kMail).empty());
    EXPECT_TRUE(configuration_.exclude.empty());
    EXPECT_EQ(configuration_.translation, std::vector<PairRow>(kGridStartRows - 1));
    EXPECT_EQ(model_.List(kContacts).size(), 1u);
    EXPECT_EQ(modified_, 3);
}

// A grid holds kGridStartRows - 1 rows because the title row counts as a grid row (row 0). Grid
// row n is data row n - 1, so selecting row 19 (the last) adds a row. SetPairCell on grid row 2
// writes translation[1].
TEST_F(FolderListsTest, GridsStartWithTwentyRowsAndGrowAtTheLast) {
    EXPECT_EQ(configuration_.folderMap.size() + 1, kGridStartRows) << "title row included";
    EXPECT_EQ(model_.SelectGridCell(ListsPage::kFolderMap, 5), 5u);
    EXPECT_EQ(configuration_.folderMap.size(), 19u);
    EXPECT_EQ(model_.SelectGridCell(ListsPage::kFolderMap, 19), 19u);
    EXPECT_EQ(configuration_.folderMap.size(), 20u) << "the last row adds one";
    EXPECT_EQ(model_.SelectGridCell(ListsPage::kFolderMap, 0), 0u) << "the title row";
    EXPECT_EQ(configuration_.translation.size(), 19u);
    EXPECT_EQ(modified_, 0) << "selecting changes no text";

    model_.SetPairCell(ListsPage::kTranslation, 2, 1, "new@b");
    EXPECT_EQ(configuration_.translation[1], (PairRow{"", "new@b"}));
    EXPECT_EQ(modified_, 1);

    // A grid read from a file keeps its rows and ends in an empty one.
    configuration_.folderMap.assign(30, PairRow{"a", "b"});
    model_.ConfigurationRead();
    EXPECT_EQ(configuration_.folderMap.size(), 31u);
    EXPECT_EQ(configuration_.folderMap.back(), PairRow{});
}

// The batch holds a job (alice), a row with no $Var1 but a second value, and another job (carol).
// ConfigurationRead pads the batch to 19 rows.
class BatchGridTest : public ::testing::Test {
protected:
    BatchGridTest() {
        configuration_.batch = {Row("alice"), Row(""), Row("carol")};
        configuration_.batch[1].vars[1] = "no $Var1";
        grid_.ConfigurationRead();
    }

    static BatchRow Row(const char* var1) {
        BatchRow row;
        row.vars[0] = var1;
        return row;
    }

    // Only the first four marks are compared, cut or padded, so the padded rows past row three
    // cannot change the result.
    std::vector<bool> Marks() const {
        std::vector<bool> marks;
        for (const BatchRow& row : configuration_.batch) marks.push_back(row.migrated);
        marks.resize(4);
        return marks;
    }

    Configuration configuration_;
    int modified_ = 0;
    BatchGridModel grid_{configuration_, [this] { ++modified_; }};
};

// Grid rows are one-based. Only rows 1 and 3 hold a $Var1, so only they open the menu and take a
// mark. Row 0 (title), row 2 (no $Var1) and row 4 (empty) still become the current row. Space
// toggles a mark only in column 0.
TEST_F(BatchGridTest, OnlyRowsWithAVar1TakeMarksAndOpenTheMenu) {
    struct Case {
        size_t row;
        bool menu;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {1, true, {true, false, false, false}},
        {2, false, {false, false, false, false}},
        {3, true, {false, false, true, false}},
        {0, false, {false, false, false, false}},
        {4, false, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        grid_.ClearAllMarks();
        EXPECT_EQ(grid_.OpenMenuAt(c.row), c.menu);
        EXPECT_EQ(grid_.currentRow(), c.row);
        grid_.ToggleCurrentMark();
        EXPECT_EQ(Marks(), c.marks);
    }
    grid_.ClearAllMarks();
    grid_.SelectCell(1, 0);
    grid_.SpacePressed();
    EXPECT_TRUE(configuration_.batch[0].migrated);
    grid_.SpacePressed();
    EXPECT_FALSE(configuration_.batch[0].migrated) << "Space twice";
    grid_.SelectCell(1, 1);
    grid_.SpacePressed();
    EXPECT_FALSE(configuration_.batch[0].migrated) << "Space in a value cell types a blank";
    grid_.SelectCell(2, 0);
    grid_.SpacePressed();
    EXPECT_FALSE(configuration_.batch[1].migrated) << "no $Var1";
}

// MarkAllMigrated sets the mark on jobs and leaves other rows as they are, so the stored mark on
// row two survives the first pass. ClearAllMarks clears every row. Each of the three calls
// notifies.
TEST_F(BatchGridTest, SetAllMarksOnlyJobsAndClearAllClearsEvery) {
    configuration_.batch[1].migrated = true;  // as a file may store it
    grid_.MarkAllMigrated();
    EXPECT_EQ(Marks(), (std::vector<bool>{true, true, true, false}));
    configuration_.batch[1].migrated = false;
    grid_.MarkAllMigrated();
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, true, false}));
    grid_.ClearAllMarks();
    EXPECT_EQ(Marks(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(modified_, 3);
}

// Selecting the last of the 19 rows adds an empty row without notifying. Writing column 1 of the
// new row 20 makes it a job. Column 0 and row 21, past the end, are ignored, so only one
// notification is sent.
TEST_F(BatchGridTest, SelectingTheLastRowAddsAnUnmarkedRow) {
    ASSERT_EQ(configuration_.batch.size(), 19u);
    grid_.SelectCell(19, 4);
    EXPECT_EQ(configuration_.batch.size(), 20u);
    EXPECT_EQ(configuration_.batch.back(), BatchRow{});
    EXPECT_EQ(grid_.currentRow(), 19u);
    EXPECT_EQ(grid_.currentColumn(), 4u);
    EXPECT_EQ(modified_, 0);

    grid_.SetCell(20, 1, "dave");
    grid_.SetCell(20, 0, "not a value cell");
    grid_.SetCell(21, 1, "past the end");
    EXPECT_TRUE(grid_.IsJob(20));
    EXPECT_EQ(configuration_.batch.size(), 20u);
    EXPECT_EQ(modified_, 1);
}

// Another user typed over a migrated row's $Var1 is not migrated yet; the
// same user retyped, or another value of the row, keeps the mark.
TEST_F(BatchGridTest, AChangedVar1ClearsTheMark) {
    // Column 1 is $Var1 and column 2 is another value. Row 3 (carol) is never edited, so its mark
    // must stay through every case.
    const struct {
        size_t column;
        const char* text;
        bool marked;
    } cases[] = {
        {1, "alice", true}, {2, "pw", true}, {1, "bob", false}, {1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        configuration_.batch[0].vars[0] = "alice";
        grid_.MarkAllMigrated();
        grid_.SetCell(1, c.column, c.text);
        EXPECT_EQ(configuration_.batch[0].migrated, c.marked);
        EXPECT_TRUE(configuration_.batch[2].migrated);
    }
}

// Refusing keeps the marks. The single notification so far comes from MarkAllMigrated. Accepting
// resets the batch to its starting rows and moves the current row back to 1.
TEST_F(BatchGridTest, ClearDataAsksThenResetsTheGrid) {
    grid_.SelectCell(3, 2);
    grid_.MarkAllMigrated();
    grid_.ClearData([](std::string_view) { return false; });
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(modified_, 1);

    std::string asked;
    grid_.ClearData([&](std::string_view question) {
        asked = question;
        return true;
    });
    EXPECT_EQ(asked, kClearDataQuestion);
    EXPECT_EQ(configuration_.batch, std::vector<BatchRow>(kGridStartRows - 1));
    EXPECT_EQ(grid_.currentRow(), 1u);
    EXPECT_EQ(modified_, 2);
}

// An empty log directory falls back to the base directory plus the configuration file's name
// without ".vld". The file is vllog-<row> with .html or .txt.
TEST(JobLogPath, IsWhereTheJobWritesItsLog) {
    struct Case {
        std::string logDirectory;
        size_t row;
        bool html;
        std::string expected;
    };
    const Case cases[] = {
        {"/var/log/velmora", 3, true, "/var/log/velmora/vllog-3.html"},
        {"", 12, false, "/home/u/Velmora/batch/vllog-12.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(JobLogPath(ReportDirectory(c.logDirectory, "/home/u/Velmora/", "batch.vld"), c.row, c.html),
                  c.expected);
    }
    EXPECT_EQ(ViewLogCaption(7), "View log for record 7");
}

// Every whole-grid operation is one pass: 49,999 rows take milliseconds even
// under the sanitizers.
TEST(BatchGridScale, WholeGridOperationsStayLinear) {
    // Every second row of 49,999 is a job. SelectCell on the last row adds one row, and ClearData
    // then shrinks the grid back to 19. The three notifications come from MarkAllMigrated,
    // ClearAllMarks and ClearData.
    Configuration configuration;
    configuration.batch.resize(49999);
    for (size_t i = 0; i < configuration.batch.size(); i += 2) configuration.batch[i].vars[0] = "user";
    int modified = 0;
    BatchGridModel grid(configuration, [&] { ++modified; });
    const auto start = std::chrono::steady_clock::now();
    grid.ConfigurationRead();
    grid.MarkAllMigrated();
    grid.ClearAllMarks();
    grid.SelectCell(configuration.batch.size(), 1);
    grid.ClearData([](std::string_view) { return true; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(configuration.batch.size(), 19u);
    EXPECT_EQ(modified, 3);
}

}  // namespace
