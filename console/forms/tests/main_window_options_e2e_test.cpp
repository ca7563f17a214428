// Switches enabled in the options windows reach the job: /DEBUG ticked on
// the Logging/Reporting tab of "Advanced Options..." and a folder value
// chosen in "&Custom Options..." are saved with the configuration, and
// velmain /CMDL runs it into a job log whose switch line holds both.
#include "common_options_window.h"
#include "custom_options_window.h"
#include "logon_panel_widget.h"
#include "main_window_fixture.h"
#include "picker_driver.h"
#include "run_program.h"
#include "system_tables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace main_window_test {
namespace {

TEST_F(MainWindowTest, SwitchesFromTheOptionsWindowsReachTheJobLog) {
    WriteMail(1);
    fs::create_directories(root_ / "attached");
    Start();
    TypeMailPage();

    QTimer::singleShot(0, &window(), [this] {
        CommonOptionsWindow& common = window().commonOptions();
        common.tabs().setCurrentIndex(kLoggingTab);
        CommonOptionsWindow::Row& debug = common.row(kLoggingTab, 0);
        EXPECT_EQ(debug.name->text(), "Debug logging");
        QTest::mouseClick(debug.box, Qt::LeftButton);
        common.saveButton().click();
    });
    QTest::mouseClick(&Find<QPushButton>("advancedemail"), Qt::LeftButton);
    ASSERT_TRUE(console().options.FindSwitch("/DEBUG")->enabled);

    const std::string attached = (root_ / "attached").string();
    const OptionRow* attachDir = console().options.FindSwitch("/ATTACHDIR");
    ASSERT_NE(attachDir, nullptr);
    const size_t row = console().options.IndexOf(*attachDir);
    prompter_.Expect(Kind::kChooseDirectory, "", attached);
    QTimer::singleShot(0, &window(), [this, row] {
        CustomOptionsWindow& custom = window().customOptions();
        QTreeWidget& tree = custom.tree();
        tree.scrollToItem(custom.ItemOf(row));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(custom.ItemOf(row)).center());
        custom.browseButton().click();
        custom.okButton().click();
    });
    Trigger("CustomOptions1");
    ASSERT_EQ(attachDir->parmval, attached);
    ASSERT_TRUE(attachDir->enabled);

    const std::string path = (root_ / "options.vld").string();
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, path);
    Trigger("SaveAs2");
    ASSERT_FALSE(session().modified());

    const ProgramRun run =
        RunProgram(kProgramDir + "velmain", {"/CMDL", "/F", path, "/INST", std::to_string(getpid())},
                   (root_ / "velmain.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadAll(root_ / "Velmora" / "options" / "vllog-1.html");
    const size_t line = log.find("debug: switches: ");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string switches = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(switches.find("/DEBUG^"), std::string::npos) << switches;
    EXPECT_NE(switches.find("/ATTACHDIR^" + attached + "^"), std::string::npos) << switches;
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
