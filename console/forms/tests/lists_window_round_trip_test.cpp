// Every page of the lists window edited as a user edits it, saved and read
// back by vldcat and by opening the file again; batch rows typed into the
// grid run as one job each through velmain /CMDL.
#include "lists_window.h"
#include "lists_window_driver.h"
#include "main_window_fixture.h"
#include "run_program.h"

#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>

namespace main_window_test {
namespace {

using namespace lists_window_test;

// Adds Save As followed by a vldcat print to the main-window fixture, for comparing what a file
// holds with what was typed.
class ListsRoundTripTest : public MainWindowTest {
protected:
    ListsWindow& lists() { return window().lists(); }

    // Save As under the name, then vldcat's print of the file.
    std::string SaveAndPrint(const std::string& path) {
        // Save As asks for a path through the configuration filter; the scripted answer is the
        // target file.
        prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, path);
        Trigger("SaveAs2");
        EXPECT_FALSE(session().modified());
        // vldcat reads the saved file with the option table vlod.dat and writes its output to
        // vldcat.txt. A non-zero exit fails the case and prints that output.
        const ProgramRun cat =
            RunProgram(kProgramDir + "vldcat", {path, kProgramDir + "vlod.dat"}, (root_ / "vldcat.txt").string());
        EXPECT_EQ(cat.exitCode, 0) << cat.output;
        return cat.output;
    }
};

TEST_F(ListsRoundTripTest, EveryPageEditedIsSavedAndReadBack) {
    Start();
    Configuration& configuration = console().configuration;
    // The lists as a load from the source leaves them.
    configuration.convertLists[0] = {{"Sent", false}, {"inbox/A//B", false}, {"Drafts", false}};
    for (size_t type = 1; type < kDataTypeCount; ++type) configuration.convertLists[type] = {{"One", false}, {"Two", false}};

    // Clicks row 1 of each data type's list and presses Space to tick it. For mail that row is
    // "inbox/A//B", which checks that the doubled slash is kept. The print lists the mail folders
    // as Drafts, inbox/A//B, Sent rather than in the order set here.
    for (size_t type = 0; type < kDataTypeCount; ++type) {
        lists().ShowAt(static_cast<int>(type));
        QListView& list = lists().folderList(type);
        ClickCell(list, list.model()->index(1, 0));
        QTest::keyClick(&list, Qt::Key_Space);
    }
    lists().ShowAt(4);
    QTest::keyClicks(&lists().excludeText(), "Junk");
    // Return between the two words makes them two excluded folders, "Junk" and "Trash".
    QTest::keyClick(&lists().excludeText(), Qt::Key_Return);
    QTest::keyClicks(&lists().excludeText(), "Trash");
    lists().ShowAt(5);
    TypeCell(lists().folderMap(), 0, 0, "inbox/A//B");
    TypeCell(lists().folderMap(), 0, 1, "Archive/Old");
    lists().ShowAt(6);
    TypeCell(lists().translation(), 0, 0, "old@example.com");
    TypeCell(lists().translation(), 0, 1, "new@example.com");
    lists().ShowAt(7);
    QTableView& grid = lists().batchGrid();
    // Grid column 1 is $VAR1 and column 8 is $VAR8, as the printed row "ann| | | | | | |
    // /srv/ann|" shows.
    TypeCell(grid, 0, 1, "ann");
    TypeCell(grid, 0, 8, "/srv/ann");
    TypeCell(grid, 1, 1, "bob");
    // Space on column 0 of row 1 marks "bob" as migrated, which the print shows as "2 (migrated)".
    ClickCell(grid, grid.model()->index(1, 0));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(session().modified());

    const std::string printed = SaveAndPrint((root_ / "lists.vld").string());
    // Each page is matched as its own substring, so the order of the sections in vldcat's output
    // does not matter.
    for (const char* expected :
         {"Folders of mail:\n  [ ] Drafts\n  [x] inbox/A//B\n  [ ] Sent\n",
          "Folders of address book:\n  [ ] One\n  [x] Two\n", "Folders of calendar:\n  [ ] One\n  [x] Two\n",
          "Folders of tasks:\n  [ ] One\n  [x] Two\n", "Excluded folders:\n  Junk\n  Trash\n",
          "Folder map:\n  inbox/A//B -> Archive/Old\n", "Address translation:\n  old@example.com -> new@example.com\n",
          "Batch rows:\n  1: ann| | | | | | | /srv/ann|\n  2 (migrated): bob| | | | | | | |\n"})
        EXPECT_NE(printed.find(expected), std::string::npos) << expected << "\n" << printed;

    // Opened again, the window shows the same lists.
    const Configuration saved = configuration;
    // New empties the lists first, so the values checked after Open must come from the file.
    Trigger("New1");
    EXPECT_EQ(lists().folderList(0).model()->rowCount(), 0);
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, (root_ / "lists.vld").string());
    Trigger("Open1");
    EXPECT_EQ(configuration.convertLists, saved.convertLists);
    EXPECT_EQ(configuration.exclude, saved.exclude);
    EXPECT_EQ(configuration.folderMap, saved.folderMap);
    EXPECT_EQ(configuration.translation, saved.translation);
    EXPECT_EQ(configuration.batch, saved.batch);
    EXPECT_EQ(lists().excludeText().toPlainText(), "Junk\nTrash");
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), "bob");
    // The migrated mark comes back as a checked cell in column 0.
    EXPECT_EQ(grid.model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(ListsRoundTripTest, BatchRowsTypedIntoTheGridRunAsOneJobEach) {
    // Each user gets a source folder data/<user>/Inbox with one message and an empty
    // archive/<user>.
    const std::vector<std::string> users = {"ann", "bob", "cy"};
    for (const std::string& user : users) {
        const fs::path inbox = root_ / "data" / user / "Inbox";
        fs::create_directories(inbox);
        fs::create_directories(root_ / "archive" / user);
        std::ofstream(inbox / "m1.eml", std::ios::binary)
            << "From: ann@example.com\r\nTo: " << user << "@example.com\r\nSubject: For " << user
            << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nText.\r\n";
    }
    const std::string path = WriteConfigurationFile("batch.vld");
    Start({"/F", path});
    // $var1 in both databases is filled per batch row, so row n reads and writes the folders of
    // users[n].
    console().configuration.pages[0].database = (root_ / "data").string() + "/$var1";
    console().configuration.pages[1].database = (root_ / "archive").string() + "/$var1";
    window().ShowConfiguration();

    lists().ShowAt(7);
    // Types one user per row into column 1 ($VAR1); rows 0 to 2 become the three jobs.
    for (size_t n = 0; n < users.size(); ++n)
        TypeCell(lists().batchGrid(), static_cast<int>(n), 1, QString::fromStdString(users[n]));
    const std::string typed = (root_ / "typed.vld").string();
    const std::string printed = SaveAndPrint(typed);
    EXPECT_NE(printed.find("Batch rows:\n  1: ann|"), std::string::npos) << printed;

    // /INST gets this process's id, and velmain's output goes to velmain.txt for the failure
    // message.
    const ProgramRun run = RunProgram(kProgramDir + "velmain", {"/CMDL", "/F", typed, "/INST", std::to_string(getpid())},
                                      (root_ / "velmain.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (size_t n = 0; n < users.size(); ++n) {
        size_t pages = 0;
        // Counts .htm and .html files anywhere under the user's archive; at least one proves that
        // row's job ran.
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "archive" / users[n]))
            pages += entry.path().extension() == ".htm" || entry.path().extension() == ".html";
        EXPECT_GE(pages, 1u) << users[n];
        // Logs are numbered by batch row from 1 and kept under Velmora/typed, named after
        // typed.vld.
        EXPECT_TRUE(fs::exists(root_ / "Velmora" / "typed" / ("vllog-" + std::to_string(n + 1) + ".html"))) << n;
    }
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
