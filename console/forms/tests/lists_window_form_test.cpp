// The lists window driven as a user drives it: opened from the main window's
// menus and Folders... buttons, its list menus, its grids' row growth and
// current lines, the batch grid's marks and menu, and the layout of each page.
#include "batch_grid.h"
#include "layout_check.h"
#include "lists_table_models.h"
#include "lists_window.h"
#include "lists_window_driver.h"
#include "logon_panel_widget.h"
#include "main_window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

namespace main_window_test {
namespace {

using namespace lists_window_test;

// The question both Clear Data buttons ask; each Expect with it takes one answer, in order.
const std::string kClearQuestion(kClearDataQuestion);

// Every path handed to the DisplayLog hook. It is global and outlives a test, so the test using it
// clears it first.
std::vector<std::string> gDisplayedLogs;
int RecordDisplayLog(const char* path) {
    gDisplayedLogs.push_back(path);
    return 0;
}

class ListsWindowTest : public MainWindowTest {
protected:
    ListsWindow& lists() { return window().lists(); }
    Configuration& configuration() { return console().configuration; }

    // Throws instead of using ASSERT, because gtest's ASSERT macros only work in functions
    // returning void, and this one returns a reference.
    template <typename T>
    T& InLists(const char* name) {
        T* found = lists().findChild<T*>(name);
        if (!found) throw std::runtime_error(std::string("no control ") + name);
        return *found;
    }
    // Fails the test if the named action is missing or disabled before triggering it.
    void TriggerIn(const char* action) {
        QAction* found = lists().findChild<QAction*>(action);
        ASSERT_NE(found, nullptr) << action;
        ASSERT_TRUE(found->isEnabled()) << action;
        found->trigger();
    }
};

TEST_F(ListsWindowTest, OpensAtTheNamedPageWithItsHelpAndLayout) {
    const std::string path = WriteConfigurationFile("lists.vld");
    Start({"/F", path});
    EXPECT_EQ(lists().parentWidget(), nullptr) << "no owner";
    EXPECT_TRUE(lists().isWindow());
    EXPECT_EQ(lists().windowTitle(), "Velmora Migrator - Migration Options");

    // Indexed by page: the action that opens the page, the page's help topic and its button
    // caption.
    const char* openers[] = {"EmailConvertList1", "ContactConvertList1", "CalendarConvertList1", "TaskConvertList1",
                             "FolderExcludeList1", "FolderMapping1", "AddressTranslation1", "BatchMigrationSetup1"};
    const int topics[] = {140, 140, 140, 140, 155, 145, 150, 1503};
    const char* captions[] = {"&Email Folders", "Contact Folders", "Calendar Folders", "Task Folders",
                              "Folder &Exclude List", "Folder &Mapping", "&Address Translation", "&Batch Mode Data"};
    // For each page, the action opens the window modeless at that page with its button checked.
    // BitBtn1 adds that page's topic to gCalls.helpTopics, one entry per page. The layout PNG is
    // named after the current page widget.
    for (int page = 0; page < ListsWindow::kPageCount; ++page) {
        Trigger(openers[page]);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists()));
        EXPECT_FALSE(lists().isModal());
        EXPECT_EQ(lists().currentPage(), page);
        EXPECT_TRUE(lists().pageButton(page).isChecked());
        EXPECT_EQ(lists().pageButton(page).text(), captions[page]);
        QTest::mouseClick(&InLists<QPushButton>("BitBtn1"), Qt::LeftButton);
        ASSERT_EQ(gCalls.helpTopics.size(), static_cast<size_t>(page + 1));
        EXPECT_EQ(gCalls.helpTopics.back(), topics[page]);
        ExpectSoundLayout(lists(), "lists_" + InLists<QStackedWidget>("data").currentWidget()->objectName().toStdString(),
                          QSize(ListsWindow::kWidth, ListsWindow::kHeight));
    }
    // Page 8 lies past the eight pages; its topic is 10.
    EXPECT_EQ(ListsPageHelpTopic(8), 10);
    EXPECT_FALSE(session().modified()) << "opening at a page changes nothing";

    // The mail page's Folders... button opens the mail list; a page chosen by
    // its tab counts as a change.
    QTest::mouseClick(&InLists<QPushButton>("BitBtn2"), Qt::LeftButton);
    // BitBtn2 has hidden the lists window; panel 0's action button brings it back at page 0.
    EXPECT_FALSE(lists().isVisible());
    window().panel(0).actionButton().click();
    EXPECT_TRUE(lists().isVisible());
    EXPECT_EQ(lists().currentPage(), 0);
    // Unlike opening at a page, a page chosen by its button marks the session modified.
    QTest::mouseClick(&lists().pageButton(5), Qt::LeftButton);
    EXPECT_EQ(lists().currentPage(), 5);
    EXPECT_TRUE(session().modified());

    // The entity matching opens from the batch page.
    EXPECT_TRUE(InLists<QPushButton>("Button13").isEnabled());
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(ListsWindowTest, ListMenusActOnTheSelectedFolder) {
    const std::string path = WriteConfigurationFile("lists.vld");
    Start({"/F", path});
    // The mail list holds four folders, one with slashes in its name. Map row 0 already holds
    // "taken", so the next free map row is 1.
    configuration().convertLists[0] = {{"beta", true}, {"Alpha", false}, {"gamma", true}, {"Inbox/A//B", true}};
    configuration().convertLists[1] = {{"Contacts", true}, {"Old", true}};
    configuration().folderMap[0] = {"taken", "new"};
    lists().ShowAt(0);
    QListView& mail = lists().folderList(0);
    // Sorted without regard to case: Alpha, beta, gamma, Inbox/A//B.
    auto shown = [&](int row) { return mail.model()->index(row, 0).data().toString().toStdString(); };
    EXPECT_EQ(shown(0), "Alpha") << "sorted without regard to case";
    EXPECT_EQ(shown(1), "beta");
    EXPECT_EQ(shown(3), "Inbox/A//B");

    // A right click on the mail list selects the folder under the pointer.
    RightClick(mail, mail.model()->index(1, 0));
    EXPECT_TRUE(lists().listMenu(0).isVisible());
    lists().listMenu(0).hide();
    // Both actions act on beta, the folder the right click selected.
    TriggerIn("oExcludeList1");
    TriggerIn("oFolderMap1");
    EXPECT_EQ(configuration().exclude, std::vector<std::string>{"beta"});
    EXPECT_EQ(lists().excludeText().toPlainText(), "beta");
    EXPECT_FALSE(configuration().convertLists[0][1].checked);
    // Row 1 is the first map row whose first column is empty, because row 0 holds "taken".
    EXPECT_EQ(configuration().folderMap[1].oldText, "beta") << "the first row with an empty first column";
    EXPECT_EQ(lists().folderMap().model()->index(1, 0).data().toString(), "beta");

    // On the other lists the menu acts on the folder selected before.
    lists().ShowAt(1);
    QListView& contacts = lists().folderList(1);
    // On the contacts list a right click shows the menu without selecting, so the first add finds
    // nothing selected.
    RightClick(contacts, contacts.model()->index(1, 0));
    lists().listMenu(1).hide();
    TriggerIn("AddtoFolderExcludeList1");
    EXPECT_EQ(configuration().exclude.size(), 1u) << "nothing selected, nothing added";
    ClickCell(contacts, contacts.model()->index(1, 0));
    TriggerIn("AddtoFolderExcludeList1");
    EXPECT_EQ(configuration().exclude, (std::vector<std::string>{"beta", "Old"}));

    // Add All replaces the exclude list and unchecks every mail folder.
    TriggerIn("AddAlltoFolderExcludeList1");
    // The exclude list takes the mail folders in their shown order.
    EXPECT_EQ(configuration().exclude, (std::vector<std::string>{"Alpha", "beta", "gamma", "Inbox/A//B"}));
    for (const FolderItem& item : configuration().convertLists[0]) EXPECT_FALSE(item.checked) << item.path;

    // Manual edit on shows the free text, off checks every folder.
    lists().ShowAt(0);
    // ManualEdit1 switches between the folder list and the free text; the second trigger switches
    // back.
    TriggerIn("ManualEdit1");
    EXPECT_TRUE(lists().folderText().isVisible());
    EXPECT_FALSE(mail.isVisible());
    EXPECT_EQ(lists().folderText().toPlainText(), "Alpha\nbeta\ngamma\nInbox/A//B");
    EXPECT_FALSE(lists().findChild<QAction*>("SelectAll1")->isEnabled());
    EXPECT_TRUE(InLists<QPushButton>("Button5").isVisible());
    // The keys are typed at the start of the text, so its first line becomes "newAlpha".
    QTest::keyClicks(&lists().folderText(), "new");
    EXPECT_EQ(configuration().folderText.front(), "newAlpha");
    // Leaving manual edit rebuilds the list from the text's four lines, all checked.
    TriggerIn("ManualEdit1");
    EXPECT_TRUE(mail.isVisible());
    ASSERT_EQ(configuration().convertLists[0].size(), 4u);
    for (const FolderItem& item : configuration().convertLists[0]) EXPECT_TRUE(item.checked) << item.path;

    // "Clear" empties at once; "Clear Data" asks first.
    TriggerIn("Clear2");
    EXPECT_TRUE(configuration().convertLists[1].empty());
    EXPECT_EQ(contacts.model()->rowCount(), 0);
    // Answering "no" keeps the mail list's four rows; "yes" empties them. Button11 asks the same
    // question before emptying the exclude text.
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "no");
    QTest::mouseClick(&InLists<QPushButton>("Button10"), Qt::LeftButton);
    EXPECT_EQ(mail.model()->rowCount(), 4);
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "yes");
    QTest::mouseClick(&InLists<QPushButton>("Button10"), Qt::LeftButton);
    EXPECT_EQ(mail.model()->rowCount(), 0);
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "yes");
    QTest::mouseClick(&InLists<QPushButton>("Button11"), Qt::LeftButton);
    EXPECT_EQ(lists().excludeText().toPlainText(), "");

    // Closing shows the checked folders on the main window's pages.
    configuration().convertLists[2] = {{"Calendar", true}, {"Old", true}, {"Older", false}};
    lists().ShowAt(2);
    // Closing updates the main window's counts. The empty mail list shows the default caption.
    lists().close();
    EXPECT_EQ(Find<QLabel>("foldercountC").text(), "(2 folders selected)");
    EXPECT_EQ(Find<QLabel>("foldercount").text(), "(All folders selected by default)");
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(ListsWindowTest, PairGridsGrowAtTheirLastRowAndClearAfterAsking) {
    Start();
    lists().ShowAt(5);
    QTableView& map = lists().folderMap();
    EXPECT_EQ(map.model()->headerData(0, Qt::Horizontal).toString(), "Original Folder Name");
    // Nineteen data rows; the title row makes twenty.
    EXPECT_EQ(map.model()->rowCount(), 19) << "20 rows with the title row";
    ClickCell(map, map.model()->index(4, 0));
    // The current line is one-based, so row 4 shows "5".
    EXPECT_EQ(lists().currentLine(ListsPage::kFolderMap).text(), "5");
    TypeCell(map, 4, 1, "Archive");
    EXPECT_EQ(lists().currentLine(ListsPage::kFolderMap).text(), "6") << "Enter moves on to the next cell";
    EXPECT_EQ(configuration().folderMap[4].newText, "Archive");
    // Selecting a cell of the last row, 18, adds row 19; the current line shows "19".
    ClickCell(map, map.model()->index(18, 0));
    EXPECT_EQ(map.model()->rowCount(), 20);
    EXPECT_EQ(lists().currentLine(ListsPage::kFolderMap).text(), "19");

    // A full map takes nothing more.
    for (PairRow& row : configuration().folderMap) row.oldText = "full";
    configuration().convertLists[0] = {{"Inbox", true}};
    lists().ShowAt(0);
    ClickCell(lists().folderList(0), lists().folderList(0).model()->index(0, 0));
    const std::vector<PairRow> full = configuration().folderMap;
    TriggerIn("oFolderMap1");
    EXPECT_EQ(configuration().folderMap, full);

    lists().ShowAt(6);
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "yes");
    // After "yes", the map returns to 19 empty rows and the current line to 1.
    QTest::mouseClick(&InLists<QPushButton>("Button9"), Qt::LeftButton);
    EXPECT_EQ(map.model()->rowCount(), 19);
    EXPECT_EQ(configuration().folderMap, std::vector<PairRow>(19));
    EXPECT_EQ(lists().currentLine(ListsPage::kFolderMap).text(), "1");
    EXPECT_EQ(lists().translation().model()->headerData(1, Qt::Horizontal).toString(), "New Address");
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(ListsWindowTest, BatchMarksAndMenuOnlyOnRowsWithAVar1) {
    // The log list is global, so it is cleared before the hook is set.
    gDisplayedLogs.clear();
    // The hook is set before Start.
    api_.DisplayLog = &RecordDisplayLog;
    Start();
    // Row 0 has a $Var1. Row 1's $Var1 is empty although a later column is filled.
    configuration().batch[0].vars = {"ann", "pw"};
    configuration().batch[1].vars = {"", "no job"};
    lists().ShowAt(7);
    QTableView& grid = lists().batchGrid();
    QAbstractItemModel& cells = *grid.model();
    EXPECT_EQ(cells.headerData(0, Qt::Horizontal).toString(), "Migrated");
    // Column 0 is Migrated; columns 1 to 8 hold $Var1 to $Var8.
    EXPECT_EQ(cells.headerData(8, Qt::Horizontal).toString(), "$Var8");
    EXPECT_EQ(cells.index(0, 1).data().toString(), "ann");
    // The mark is not edited as text; it is toggled with Space.
    EXPECT_FALSE(cells.flags(cells.index(0, 0)) & Qt::ItemIsEditable);

    // No menu and no mark on a row without $Var1.
    RightClick(grid, cells.index(1, 2));
    EXPECT_FALSE(lists().batchMenu().isVisible());
    ClickCell(grid, cells.index(1, 0));
    // Space on a row without $Var1 leaves it unmarked.
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_FALSE(configuration().batch[1].migrated);
    EXPECT_EQ(cells.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // The selection colour of the Migrated column.
    ClickCell(grid, cells.index(0, 0));
    const QRect box = grid.visualRect(cells.index(0, 0));
    // The colour is sampled 4 pixels inside the cell's right edge. Other columns, such as 3, get
    // white.
    EXPECT_EQ(grid.viewport()->grab().toImage().pixelColor(box.right() - 4, box.center().y()), QColor(166, 202, 240));
    EXPECT_EQ(BatchSelectionColour(3), QColor(Qt::white));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(configuration().batch[0].migrated);
    EXPECT_EQ(cells.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    RightClick(grid, cells.index(0, 3));
    ASSERT_TRUE(lists().batchMenu().isVisible());
    lists().batchMenu().hide();
    // The caption names the record one-based: row 0 is record 1.
    EXPECT_EQ(lists().findChild<QAction*>("ViewLogFile1")->text(), "View log for record 1");
    prompter_.Expect(Kind::kWarn, std::string(kJobLogMissing));
    // The missing log draws the warning, yet DisplayLog is still called with the HTML path under
    // the work directory.
    TriggerIn("ViewLogFile1");
    ASSERT_EQ(gDisplayedLogs.size(), 1u);
    EXPECT_EQ(gDisplayedLogs[0], work_ + "default_v12/vllog-1.html");
    // /LTEXT turned on since: the window takes it when it is next shown.
    console().state.settings.htmlJobLogs = false;
    console().state.settings.logDirectory = (root_ / "logs").string() + "/";
    lists().close();
    lists().ShowAt(7);
    prompter_.Expect(Kind::kWarn, std::string(kJobLogMissing));
    TriggerIn("ViewLogFile1");
    EXPECT_EQ(gDisplayedLogs.back(), (root_ / "logs" / "vllog-1.txt").string());

    TriggerIn("SetAllRowsToNotMigrated1");
    EXPECT_FALSE(configuration().batch[0].migrated);
    TriggerIn("SetAllRowstoMigrated1");
    EXPECT_TRUE(configuration().batch[0].migrated);
    // Setting all rows marks only rows that have a $Var1.
    EXPECT_FALSE(configuration().batch[1].migrated) << "no $Var1, no mark";
    // Another user typed over the marked row's $Var1: the box clears.
    ASSERT_TRUE(cells.setData(cells.index(0, 1), "bob", Qt::EditRole));
    EXPECT_EQ(cells.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Selecting a cell of the last row adds an unmarked row.
    ClickCell(grid, cells.index(18, 4));
    EXPECT_EQ(cells.rowCount(), 20);
    EXPECT_EQ(cells.index(19, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(lists().currentLine(ListsPage::kBatchData).text(), "19");

    // Button8 asks first: "no" keeps all 20 rows, and "yes" leaves 19 default rows with the
    // current line back at 1.
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "no");
    QTest::mouseClick(&InLists<QPushButton>("Button8"), Qt::LeftButton);
    EXPECT_EQ(cells.rowCount(), 20);
    prompter_.Expect(Kind::kConfirm, kClearQuestion, "yes");
    QTest::mouseClick(&InLists<QPushButton>("Button8"), Qt::LeftButton);
    EXPECT_EQ(cells.rowCount(), 19);
    EXPECT_EQ(configuration().batch, std::vector<BatchRow>(19));
    EXPECT_EQ(lists().currentLine(ListsPage::kBatchData).text(), "1");
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
