// The lists window's loads driven as a user drives them: a delimited file
// into a grid, a text file into the exclude list, a column of the batch grid
// from a directory search through the "Load Column From Directory" dialog,
// and the layout of that dialog and of the search's progress window.
#include "layout_check.h"
#include "lists_window.h"
#include "load_column_window.h"
#include "main_window_fixture.h"
#include "search_progress_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

namespace main_window_test {
namespace {

// Every file prompt in this file is expected with exactly this filter string, so the window must
// pass the same description|pattern pairs for each list load.
const std::string kListFilter = "Text files|*.txt|Comma Separated Values|*.csv|All files|*.*";

// Adds lookups of the lists window's buttons, a file writer under root_, and a driver for the
// "Load Column From Directory" dialog on top of the main-window fixture.
class ListsLoadTest : public MainWindowTest {
protected:
    ListsWindow& lists() { return window().lists(); }
    Configuration& configuration() { return console().configuration; }
    // Throws rather than returning null, so a renamed button fails the case with its name instead
    // of crashing on a null dereference.
    QPushButton& Button(const char* name) {
        QPushButton* found = lists().findChild<QPushButton*>(name);
        if (!found) throw std::runtime_error(std::string("no button ") + name);
        return *found;
    }
    // Clicks Load From Dir...; `answer` runs in the dialog once it shows.
    void LoadFromDirectory(std::function<void(LoadColumnWindow&)> answer) {
        // The timer is queued before the click. The callback's checks need the dialog to be open
        // when this zero-delay timer runs, and the click must not return before OK or Cancel
        // closes it, because the case reads the results right after LoadFromDirectory returns.
        QTimer::singleShot(0, &lists(), [this, answer] { answer(lists().loadColumnWindow()); });
        QTest::mouseClick(&Button("Button7"), Qt::LeftButton);
    }
    // Creates missing parent directories such as share/sub, and writes in binary mode so "\r\n"
    // reaches the file unchanged; returns the full path for the prompter's answer.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = root_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(ListsLoadTest, FilesLoadIntoTheGridsAndTheExcludeList) {
    Start();
    lists().ShowAt(5);
    // Row 0 is filled beforehand, so the expectation below shows the load adds rows after it
    // instead of overwriting it.
    configuration().folderMap[0] = {"Kept", ""};
    // The leading bytes do not reach the "Inbox" cell. The quoted "Arch;ive" keeps its ';', the
    // third value "extra" is dropped, and "Sent,Old" stays one cell with an empty second cell.
    const fs::path map = Write("map.csv", "\xEF\xBB\xBFInbox;\"Arch;ive\";extra\r\nSent,Old\r\n");
    prompter_.Expect(Kind::kChooseFile, kListFilter, map.string());
    QTest::mouseClick(&Button("Button3"), Qt::LeftButton);
    EXPECT_EQ(std::vector<PairRow>(configuration().folderMap.begin(), configuration().folderMap.begin() + 3),
              (std::vector<PairRow>{{"Kept", ""}, {"Inbox", "Arch;ive"}, {"Sent,Old", ""}}));
    // The grid's row 1, column 1 shows the loaded value, so the model follows the configuration
    // after a load.
    EXPECT_EQ(lists().folderMap().model()->index(1, 1).data().toString(), "Arch;ive");
    EXPECT_TRUE(session().modified());

    // A cancelled dialog and a file that cannot be opened change nothing.
    lists().ShowAt(7);
    // Row 0 is filled and marked so that the two failed loads below can be seen to leave the mark
    // alone.
    configuration().batch[0].vars[0] = "ann";
    configuration().batch[0].migrated = true;
    // Two scripted answers for the two clicks: an empty path stands for a cancelled dialog, and a
    // missing file must bring the warning.
    prompter_.Expect(Kind::kChooseFile, kListFilter, "");
    prompter_.Expect(Kind::kChooseFile, kListFilter, (root_ / "absent.csv").string());
    prompter_.Expect(Kind::kWarn, "Unable to open file");
    QTest::mouseClick(&Button("Button6"), Qt::LeftButton);
    QTest::mouseClick(&Button("Button6"), Qt::LeftButton);
    EXPECT_TRUE(configuration().batch[0].migrated);

    // A batch load clears every mark.
    prompter_.Expect(Kind::kChooseFile, kListFilter, Write("users.csv", "bob,/srv/bob\n").string());
    // The loaded row lands in batch[1] because row 0 already holds "ann".
    QTest::mouseClick(&Button("Button6"), Qt::LeftButton);
    EXPECT_EQ(configuration().batch[1].vars[0], "bob");
    EXPECT_EQ(configuration().batch[1].vars[1], "/srv/bob");
    EXPECT_FALSE(configuration().batch[0].migrated);

    // A TAB-separated file is told, as on the command line, and changes
    // nothing; a quoted line break stays in its cell.
    configuration().batch[0].migrated = true;
    // A TAB before any ';' or ',' makes the whole file refused, so batch[2] stays empty.
    const fs::path tabs = Write("tabs.txt", "cy\t/srv/cy\n");
    prompter_.Expect(Kind::kChooseFile, kListFilter, tabs.string());
    prompter_.Expect(Kind::kWarn, "The batch data file " + tabs.string() +
                                      " holds a TAB in its line 1: a line holds one job's values of $VAR1 to $VAR8, "
                                      "separated by ';' or ',' (as the Lists window's export writes them). Nothing "
                                      "was loaded.");
    QTest::mouseClick(&Button("Button6"), Qt::LeftButton);
    EXPECT_EQ(configuration().batch[2].vars[0], "");
    EXPECT_TRUE(configuration().batch[0].migrated);
    // The quoted "line1\nline2" stays one value of row 2, and batch[3] staying empty shows the
    // break did not start a new row.
    prompter_.Expect(Kind::kChooseFile, kListFilter, Write("cells.csv", "gina,\"line1\nline2\",z\n").string());
    QTest::mouseClick(&Button("Button6"), Qt::LeftButton);
    EXPECT_EQ(configuration().batch[2].vars, (std::array<std::string, 8>{"gina", "line1\nline2", "z"}));
    EXPECT_EQ(configuration().batch[3].vars[0], "");

    lists().ShowAt(4);
    // The CRLF line ends are stripped: the list holds "Junk" and "Trash", and the text box joins
    // them with "\n".
    prompter_.Expect(Kind::kChooseFile, kListFilter, Write("exclude.txt", "Junk\r\nTrash\r\n").string());
    QTest::mouseClick(&Button("Button4"), Qt::LeftButton);
    EXPECT_EQ(configuration().exclude, (std::vector<std::string>{"Junk", "Trash"}));
    EXPECT_EQ(lists().excludeText().toPlainText(), "Junk\nTrash");
    EXPECT_TRUE(prompter_.Done());
}

// *.pst with recursion matches a.pst, B.PST and sub/c.2019.pst but not notes.txt; "B" in the
// result shows the match ignores case.
TEST_F(ListsLoadTest, ADirectorySearchFillsTheChosenColumn) {
    for (const char* file : {"share/a.pst", "share/B.PST", "share/notes.txt", "share/sub/c.2019.pst"})
        Write(file, "x");
    Start();
    lists().ShowAt(7);
    LoadFromDirectory([this](LoadColumnWindow& dialog) {
        // The defaults: column 1, files, their names; no Notes group for a
        // source that is not Notes.
        EXPECT_EQ(dialog.column().currentText(), "1");
        EXPECT_TRUE(dialog.files().isChecked());
        EXPECT_TRUE(dialog.part(EntryPart::kName).isChecked());
        EXPECT_FALSE(dialog.restrictGroup().isVisible());
        ExpectSoundLayout(dialog, "load_column", {LoadColumnWindow::kWidth, LoadColumnWindow::kHeight});
        QTest::keyClicks(&dialog.directory(), QString::fromStdString((root_ / "share").string()));
        QTest::keyClicks(&dialog.pattern(), "*.pst");
        dialog.recursive().setChecked(true);
        // Index 1 is column "2", that is $VAR2, which the grid shows in model column 2 because
        // column 0 holds the check mark.
        dialog.column().setCurrentIndex(1);
        // Only the last extension is cut: "c.2019.pst" gives "c.2019".
        dialog.part(EntryPart::kNameNoExtension).setChecked(true);
        QTest::mouseClick(&dialog.okButton(), Qt::LeftButton);
    });
    std::vector<std::string> column;
    // Reads $VAR2 of the first three rows, one per found file in the order a, B, c.2019.
    for (size_t row = 0; row < 3; ++row) column.push_back(configuration().batch[row].vars[1]);
    EXPECT_EQ(column, (std::vector<std::string>{"a", "B", "c.2019"}));
    EXPECT_EQ(lists().batchGrid().model()->index(2, 2).data().toString(), "c.2019");
    EXPECT_TRUE(session().modified());
    EXPECT_FALSE(lists().searchProgress().isVisible());

    // A Notes mail source shows the group; Cancel searches nothing.
    session().Write(false, false);
    configuration().pages[0].code = "NOTES";
    LoadFromDirectory([](LoadColumnWindow& dialog) {
        EXPECT_TRUE(dialog.restrictGroup().isVisible());
        ExpectSoundLayout(dialog, "load_column_notes", {LoadColumnWindow::kWidth, LoadColumnWindow::kHeight});
        QTest::mouseClick(&dialog.cancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(session().modified());
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(ListsLoadTest, TheProgressWindowShowsTheDirectoryAndCancels) {
    Start();
    SearchProgressWindow& progress = lists().searchProgress();
    progress.Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    EXPECT_EQ(progress.windowTitle(), "Search In Progress");
    // A directory of over 200 characters must still fit the fixed-size window, and the check
    // requires only that the label keep its start.
    progress.Searching("/srv/share/" + std::string(200, 'd') + "/");
    ExpectSoundLayout(progress, "search_progress", {SearchProgressWindow::kWidth, SearchProgressWindow::kHeight});
    EXPECT_TRUE(progress.directoryName().text().startsWith("/srv/share/"));
    progress.Close();
    EXPECT_FALSE(progress.isVisible());
}

}  // namespace
}  // namespace main_window_test
