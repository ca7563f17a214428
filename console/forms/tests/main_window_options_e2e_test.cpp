// Switches enabled in the options windows reach the job: /DEBUG ticked on
// the Logging/Reporting tab of "Advanced Options..", a folder value chosen
// and further switches typed in "&Custom Options..." are saved with the
// configuration, and velmain /CMDL runs it into a job log whose switch line
// holds them all, converting the messages the typed filter selects.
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
    // The mail data and the "attached" directory are created before start-up so the job has
    // something to convert and a folder to use.
    WriteMail(2);
    fs::create_directories(root_ / "attached");
    Start();
    TypeMailPage();

    // Clicking advancedemail opens the common options modally, so this zero-delay timer runs
    // inside it. Ticking row 0 of the Logging tab and saving enables /DEBUG.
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
    // The free-text row holds the switches typed in Custom Options. Its index is taken here so it
    // can be selected in the tree.
    const size_t typedRow = console().options.IndexOf(*console().options.FreeTextRow());
    const std::string typed = "/GN Archive /D49 1 /SEARCHSUBJECT Note 2";
    // The folder chooser starts at /ATTACHDIR's empty value and answers with the attached
    // directory.
    prompter_.Expect(Kind::kChooseDirectory, "", attached);
    QTimer::singleShot(0, &window(), [this, row, typedRow, typed] {
        CustomOptionsWindow& custom = window().customOptions();
        QTreeWidget& tree = custom.tree();
        // Each option is scrolled into view before its item's centre is clicked, so the click
        // lands on that item.
        const auto select = [&](size_t option) {
            tree.scrollToItem(custom.ItemOf(option));
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(custom.ItemOf(option)).center());
        };
        select(row);
        custom.browseButton().click();
        select(typedRow);
        QTest::mouseClick(&custom.enabledBox(), Qt::LeftButton);
        QTest::keyClicks(&custom.valueEdit(), QString::fromStdString(typed));
        custom.okButton().click();
    });
    Trigger("CustomOptions1");
    ASSERT_EQ(attachDir->parmval, attached);
    ASSERT_TRUE(attachDir->enabled);
    ASSERT_EQ(console().options.FreeTextRow()->parmval, typed);

    const std::string path = (root_ / "options.vld").string();
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, path);
    // Saving writes the options into the file that velmain reads with /F, and leaves the session
    // unmodified.
    Trigger("SaveAs2");
    ASSERT_FALSE(session().modified());

    const ProgramRun run =
        RunProgram(kProgramDir + "velmain", {"/CMDL", "/F", path, "/INST", std::to_string(getpid())},
                   (root_ / "velmain.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string log = ReadAll(root_ / "Velmora" / "options" / "vllog-1.html");
    const size_t line = log.find("debug: switches: ");
    ASSERT_NE(line, std::string::npos) << log;
    // The log holds one "debug: switches: " line, and it is cut out up to its newline.
    const std::string switches = log.substr(line, log.find('\n', line) - line);
    // Each switch and each value is followed by "^". /ATTACHDIR with a directory therefore appears
    // as "/ATTACHDIR^dir^", and "Note 2" stays one value.
    EXPECT_NE(switches.find("/DEBUG^"), std::string::npos) << switches;
    EXPECT_NE(switches.find("/ATTACHDIR^" + attached + "^"), std::string::npos) << switches;
    EXPECT_NE(switches.find("/GN^Archive^/D49^1^/SEARCHSUBJECT^Note 2^"), std::string::npos) << switches;
    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "archive"))
        if (e.is_regular_file()) pages += ReadAll(e.path());
    // Only the message the typed /SEARCHSUBJECT filter selects reaches the archive pages.
    EXPECT_EQ(pages.find("Note 1"), std::string::npos);
    EXPECT_NE(pages.find("Note 2"), std::string::npos);
    EXPECT_TRUE(prompter_.Done());
}

}  // namespace
}  // namespace main_window_test
