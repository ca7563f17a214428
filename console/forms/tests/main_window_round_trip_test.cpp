// A configuration typed through the main window, saved and opened again
// gives the same model; vldcat prints it, and velmain /CMDL runs it: the test
// system's mail into an HTML archive.
#include "logon_panel_widget.h"
#include "main_window_fixture.h"
#include "picker_driver.h"
#include "run_program.h"
#include "system_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace main_window_test {
namespace {

TEST_F(MainWindowTest, TypedConfigurationSavesReopensAndMigrates) {
    WriteMail(2);
    Start();
    TypeMailPage();
    ASSERT_EQ(window().pagePicture(0), "MAIL_CHECK");

    const std::string path = (root_ / "typed.vld").string();
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, path);
    Trigger("SaveAs2");
    ASSERT_FALSE(session().modified());
    const Configuration typed = console().configuration;

    // vldcat reads back what was typed.
    const ProgramRun cat =
        RunProgram(kProgramDir + "vldcat", {path, kProgramDir + "vlod.dat"}, (root_ / "vldcat.txt").string());
    EXPECT_EQ(cat.exitCode, 0) << cat.output;
    EXPECT_NE(cat.output.find("[EmailFrom] DUMMY\n  Database: " + (root_ / "data").string() + "\n"),
              std::string::npos)
        << cat.output;
    EXPECT_NE(cat.output.find("[EmailTo] HTML\n  Database: " + (root_ / "archive").string() + "\n"),
              std::string::npos)
        << cat.output;

    // New empties the window; Open brings back the same model.
    Trigger("New1");
    ASSERT_NE(console().configuration, typed);
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, path);
    Trigger("Open1");
    EXPECT_EQ(console().configuration, typed);
    EXPECT_EQ(window().panel(1).picker().row(), FindSystemRow(1, "HTML"));
    EXPECT_EQ(window().pagePicture(0), "MAIL_CHECK");
    EXPECT_FALSE(session().modified());

    const ProgramRun run =
        RunProgram(kProgramDir + "velmain", {"/CMDL", "/F", path, "/INST", std::to_string(getpid())},
                   (root_ / "velmain.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t pages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "archive"))
        pages += entry.path().extension() == ".htm" || entry.path().extension() == ".html";
    EXPECT_GE(pages, 2u) << "both messages archived";
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
