// "Load from Source" of the test system with /D186 on: the folders listed,
// their counts shown beside them, one unchecked, the configuration saved and
// run by velmain /CMDL, which migrates only the checked folder.
#include "lists_window.h"
#include "lists_window_driver.h"
#include "main_window_fixture.h"
#include "run_program.h"

#include <QListView>
#include <QPushButton>

namespace main_window_test {
namespace {

using namespace lists_window_test;

// The archive pages written under root for the folder.
size_t PagesOf(const fs::path& root, const std::string& folder) {
    size_t pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        pages += entry.path().string().find(folder) != std::string::npos &&
                 (entry.path().extension() == ".htm" || entry.path().extension() == ".html");
    return pages;
}

TEST_F(MainWindowTest, FoldersLoadedFromTheSourceAndLeftCheckedAreTheOnesARunMigrates) {
    WriteMail(2);
    fs::create_directories(root_ / "data" / "Other");
    std::ofstream(root_ / "data" / "Other" / "m1.eml", std::ios::binary)
        << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Other\r\n"
           "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nText.\r\n";
    Start({"/F", WriteConfigurationFile("source.vld"), "/D186"});
    ListsWindow& lists = window().lists();
    lists.ShowAt(0);
    QPushButton* load = lists.findChild<QPushButton*>("Button1");
    ASSERT_NE(load, nullptr);
    QTest::mouseClick(load, Qt::LeftButton);

    QListView& list = lists.folderList(0);
    ASSERT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Inbox (2)");
    EXPECT_EQ(list.model()->index(1, 0).data().toString(), "Other (1)");
    EXPECT_EQ(console().configuration.convertLists[0], (std::vector<FolderItem>{{"Inbox", true}, {"Other", true}}));
    ClickCell(list, list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_TRUE(session().modified());

    const std::string saved = (root_ / "saved.vld").string();
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, saved);
    Trigger("SaveAs2");
    const ProgramRun run = RunProgram(kProgramDir + "velmain", {"/CMDL", "/F", saved, "/INST", std::to_string(getpid())},
                                      (root_ / "velmain.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_GE(PagesOf(root_ / "archive", "Inbox"), 1u);
    EXPECT_EQ(PagesOf(root_ / "archive", "Other"), 0u);
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
