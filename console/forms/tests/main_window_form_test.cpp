// The main window driven as a user drives it: start-up with a configuration,
// the File menu's life cycle, page readiness, the copy button, the View and
// Help menus, and the layout of its pages and of the about box.
#include "about_box.h"
#include "batch_report_window.h"
#include "batch_test_window.h"
#include "common_options.h"
#include "entity_match_window.h"
#include "export_window.h"
#include "folder_lists.h"
#include "help_pages.h"
#include "layout_check.h"
#include "load_column_window.h"
#include "logon_panel_widget.h"
#include "monitor_window.h"
#include "schedule_window.h"
#include "main_window_fixture.h"
#include "options_summary_window.h"
#include "page_copy.h"
#include "picker_driver.h"
#include "startup.h"
#include "system_picker.h"
#include "system_tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <regex>

namespace main_window_test {
namespace {

// The exact wording every ask-to-save prompt is expected to carry. The File menu's Open, New and
// Save As steps and the window's close all queue it ahead of their answer.
const std::string kSaveQuestion = "Do you want to save your configuration information?";

// Types into a panel's field as a user does.
void Type(QComboBox& field, const QString& text) {
    // Clearing first makes the typed text replace the field's contents instead of adding to them.
    // keyClicks then sends one key per character, so any handler that reacts to each text change
    // runs just as it would for a user.
    field.lineEdit()->clear();
    QTest::keyClicks(field.lineEdit(), text);
}

TEST_F(MainWindowTest, StartsWithTheNamedConfigurationAndRemembersThePageOnClose) {
    // Starting with "/F" and this file's path loads that configuration at start-up. Each check
    // below reads a value that came from the file rather than from the defaults.
    const std::string path = WriteConfigurationFile("named.vld");
    Start({"/F", path});
    EXPECT_EQ(window().windowTitle().toStdString(), "Velmora Migrator 12 - " + path);
    EXPECT_EQ(window().panel(0).picker().row(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(Find<QComboBox>("emailfromedit1").currentText().toStdString(), (root_ / "data").string());
    // The target field's label text is checked as shown after the file's configuration is loaded.
    EXPECT_EQ(Find<QLabel>("emailtolab1").text(), "HTML Directory:");
    EXPECT_TRUE(window().enableBox(0).isChecked());
    // The mail page's picture is MAIL_CHECK here, while the address book page stays at its NORMAL
    // picture.
    EXPECT_EQ(window().pagePicture(0), "MAIL_CHECK");
    EXPECT_EQ(window().pagePicture(1), "ADDRESSBOOK_NORMAL");
    // Loading a configuration at start-up leaves the session unmodified, so closing straight away
    // would not ask to save.
    EXPECT_FALSE(session().modified());

    // The expected client area has a fixed width, and its height grows by whatever the tool bar
    // adds.
    const QSize client(MainWindow::kClientWidth, MainWindow::kClientHeight + window().toolBar().growth);
    const char* shots[] = {"main_email", "main_abook", "main_calendar", "main_tasks"};
    // The pages are visited from 3 down to 0, so each click moves the stack to the clicked page.
    // Only the clicked button loses autoRaise, which is how the current page's button is shown
    // pressed. Each page's layout is then compared against its own named shot.
    for (int page = 3; page >= 0; --page) {
        QTest::mouseClick(&window().pageButton(page), Qt::LeftButton);
        EXPECT_EQ(Find<QStackedWidget>("screen").currentIndex(), page);
        for (int n = 0; n < 4; ++n) EXPECT_EQ(window().pageButton(n).autoRaise(), n != page);
        ExpectSoundLayout(*window().centralWidget(), shots[page], client);
    }

    // Page 2 is left current before closing, and that index ends up in the stored value.
    QTest::mouseClick(&window().pageButton(2), Qt::LeftButton);
    EXPECT_TRUE(window().close());
    char stored[1024] = "";
    // Closing writes LastConfigFile_v12 as the path, a semicolon and the current page index. With
    // page 2 current, the value is the configuration path followed by ";2".
    ASSERT_TRUE(api_.GetRegValue(HKEY_CURRENT_USER, ProductKey().c_str(), "LastConfigFile_v12", stored,
                                 sizeof stored));
    EXPECT_EQ(std::string(stored), path + ";2");
}

TEST_F(MainWindowTest, FileMenuKeepsTrackOfTheConfiguration) {
    Start();
    // After New the configuration has no name of its own. The caption shows the default file in
    // the work directory, work_ + "default_v12.vld".
    const std::string untitledPath = work_ + "default_v12.vld";
    Trigger("New1");
    EXPECT_TRUE(session().untitled());
    EXPECT_EQ(window().windowTitle().toStdString(), "Velmora Migrator 12 - " + untitledPath);

    // After New, Save As writes but leaves the configuration untitled, so
    // Save asks for a name again; a cancelled dialog then counts as saved.
    Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
    EXPECT_TRUE(session().modified());
    const std::string named = (root_ / "b.vld").string();
    // Each Expect queues one prompt in order: its kind, the text or filter it must show, and the
    // answer returned. Here the file chooser answers with the path b.vld.
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, named);
    Trigger("SaveAs2");
    EXPECT_TRUE(fs::exists(named));
    EXPECT_TRUE(session().untitled());
    // The Save As chooser opens in the work directory.
    EXPECT_EQ(prompter_.lastDirectory(), work_);
    EXPECT_EQ(window().windowTitle().toStdString(), "Velmora Migrator 12 - " + named);
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, "");
    Trigger("SaveAs1");
    EXPECT_FALSE(session().untitled());

    // Open with unsaved changes: Yes saves to the current path, and a file
    // that is not a configuration keeps the caption and the path.
    Type(Find<QComboBox>("emailfromedit1"), "/mail/typed");
    EXPECT_TRUE(session().modified());
    // Typing updates the console's configuration straight away, without any save.
    EXPECT_EQ(console().configuration.pages[0].database, "/mail/typed");
    const std::string text = (root_ / "notes.txt").string();
    // This file does not begin with [Migrating], so Open must refuse it as a configuration.
    std::ofstream(text) << "hello\n";
    // The three prompts are consumed in this order: Yes to saving, the chooser picking the text
    // file, then the warning naming it.
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "yes")
        .Expect(Kind::kChooseFile, kConfigurationFilter, text)
        .Expect(Kind::kWarn, text + " is not a configuration file: it does not begin with [Migrating]");
    Trigger("Open1");
    // The refused file changes neither the session path nor the caption. The earlier Yes had
    // already saved the typed value into b.vld, which ReadAll confirms.
    EXPECT_EQ(session().path(), named);
    EXPECT_EQ(window().windowTitle().toStdString(), "Velmora Migrator 12 - " + named);
    EXPECT_NE(ReadAll(named).find("/mail/typed"), std::string::npos);

    // Cancelling the question of Open or New changes nothing; cancelling the
    // open dialog after No keeps the unsaved changes.
    Type(Find<QComboBox>("emailfromedit1"), "/mail/later");
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "cancel");
    Trigger("Open1");
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "cancel");
    Trigger("New1");
    // Answering No skips saving. The chooser that follows is then cancelled with an empty answer.
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "no").Expect(Kind::kChooseFile, kConfigurationFilter, "");
    Trigger("Open1");
    EXPECT_TRUE(session().modified());
    EXPECT_EQ(window().panel(0).picker().row(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(Find<QComboBox>("emailfromedit1").currentText(), "/mail/later");
    EXPECT_EQ(session().path(), named);

    // Closing asks, and Cancel keeps the window open.
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "cancel");
    // close() returns false when the save question is cancelled, so the window stays shown.
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isVisible());

    // New after No empties the panels, the Enable boxes and the buttons.
    prompter_.Expect(Kind::kAskToSave, kSaveQuestion, "no");
    Trigger("New1");
    // Row 0 is the picker's first row, the state of an empty panel.
    EXPECT_EQ(window().panel(0).picker().row(), 0);
    EXPECT_FALSE(Find<QPushButton>("FolderBtn").isVisible());
    EXPECT_FALSE(Find<QLabel>("foldercount").isVisible());
    // The whole mail page configuration must equal a default-constructed PageConfiguration.
    EXPECT_EQ(console().configuration.pages[0], PageConfiguration{});
    EXPECT_FALSE(session().modified());
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(MainWindowTest, PageButtonShowsReadinessOfBothSidesAndTheEnableBox) {
    Start();
    Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
    // Clicking the Enable box both checks it and sets enable[0] in the configuration.
    QTest::mouseClick(&window().enableBox(0), Qt::LeftButton);
    EXPECT_TRUE(window().enableBox(0).isChecked());
    EXPECT_TRUE(console().configuration.enable[0]);
    // With only the source chosen and the box checked, the picture is MAIL_NORMAL. Choosing the
    // target on the next step turns it to MAIL_CHECK.
    EXPECT_EQ(window().pagePicture(0), "MAIL_NORMAL");

    Choose(window().panel(1).picker(), FindSystemRow(1, "HTML"));
    EXPECT_EQ(window().pagePicture(0), "MAIL_CHECK");

    // "Select for more information..." opens its help and keeps the chosen
    // system: the page stays ready.
    Choose(window().panel(1).picker(), FindSystemRow(1, "UNLISTED"));
    EXPECT_EQ(window().panel(1).picker().row(), FindSystemRow(1, "HTML"));
    // Exactly one help call is recorded, with the topic number shown.
    EXPECT_EQ(gCalls.helpTopics, std::vector<int>{810});
    EXPECT_EQ(window().pagePicture(0), "MAIL_CHECK");
    EXPECT_TRUE(window().enableBox(0).isChecked());
    EXPECT_TRUE(console().configuration.enable[0]);
}

// The folders listed belong to the system they were loaded from: choosing
// another mail source empties the list, choosing the same one keeps it.
TEST_F(MainWindowTest, AnotherMailSourceEmptiesTheFolderList) {
    Start();
    Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
    const std::vector<FolderItem> listed = {{"Inbox", true}, {"Sent", false}};
    // The folder list is set directly in the configuration, as if it had been loaded from the
    // chosen system.
    console().configuration.convertLists[0] = listed;
    Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
    EXPECT_EQ(console().configuration.convertLists[0], listed);
    // Only checked entries are counted. Inbox is checked and Sent is not, which gives "(1 folder
    // selected)".
    EXPECT_EQ(Find<QLabel>("foldercount").text(), "(1 folder selected)");
    Choose(window().panel(0).picker(), FindSystemRow(0, "OE"));
    EXPECT_EQ(window().panel(0).picker().row(), FindSystemRow(0, "OE"));
    // A different source system empties the list, and the label falls back to its default text.
    EXPECT_TRUE(console().configuration.convertLists[0].empty());
    EXPECT_EQ(Find<QLabel>("foldercount").text(), "(All folders selected by default)");
}

TEST_F(MainWindowTest, CopyTakesTheMailTextsAlsoWhereThePageLacksTheSystem) {
    Start();
    Choose(window().panel(0).picker(), FindSystemRow(0, "CCARCHIVE"));
    Type(Find<QComboBox>("emailfromedit1"), "/data/cc");
    Choose(window().panel(1).picker(), FindSystemRow(1, "HTML"));
    Type(Find<QComboBox>("emailtoedit1"), "/srv/out");
    // Page 2's Enable box is checked first so the copy can be seen clearing it.
    window().ShowPage(2);
    QTest::mouseClick(&window().enableBox(2), Qt::LeftButton);

    prompter_.Expect(Kind::kConfirm, std::string(
        "This function will copy configuration data from the Email screen\n"
        "to the other conversion screens.  If you proceed, please verify\n"
        "that the configuration is appropriate for each screen, and\n"
        "re-enable the migration flag for each.  Continue?"), "yes")
        .Expect(Kind::kInform, "The copy operation has been completed");
    window().ShowPage(0);
    // propbtn is the mail page's copy button. Pressing it raises the confirmation and, after Yes,
    // the completion notice queued above.
    QTest::mouseClick(&Find<QToolButton>("propbtn"), Qt::LeftButton);

    // Panels 2, 4 and 6 are the sources of pages 1 to 3, since panel 2k is page k's source and
    // 2k+1 its target. CCARCHIVE is not offered there, so each source stays unselected yet still
    // receives the database text "/data/cc".
    for (int dataType : {2, 4, 6}) {
        SCOPED_TRACE(dataType);
        EXPECT_EQ(window().panel(dataType).picker().row(), 0);
        EXPECT_EQ(console().configuration.pages[static_cast<size_t>(dataType)],
                  (PageConfiguration{"UNSELECTED", "/data/cc", "", "", "", false}));
    }
    // Panel 5, page 2's target, receives the mail target's text "/srv/out".
    EXPECT_EQ(window().panel(5).Fields().database, "/srv/out");
    EXPECT_FALSE(window().enableBox(2).isChecked());
    EXPECT_FALSE(console().configuration.enable[2]);
    EXPECT_TRUE(session().modified());

    // A "No" copies nothing.
    Type(Find<QComboBox>("emailfromedit1"), "/data/other");
    prompter_.Expect(Kind::kConfirm, std::string(kCopyPanelsQuestion), "no");
    QTest::mouseClick(&Find<QToolButton>("propbtn"), Qt::LeftButton);
    // After No, page 4 keeps the value copied earlier rather than "/data/other".
    EXPECT_EQ(console().configuration.pages[4].database, "/data/cc");
}

TEST_F(MainWindowTest, EveryFieldMarksTheConfigurationModifiedAsItIsTyped) {
    Start();
    // The task target's fields too, as soon as their text changes.
    window().ShowPage(3);
    // Choosing OUTLOOK on panel 7, page 3's target, is what makes tasktoedit1 visible.
    Choose(window().panel(7).picker(), FindSystemRow(7, "OUTLOOK"));
    ASSERT_TRUE(Find<QComboBox>("tasktoedit1").isVisible());
    // Saving first clears the modified flag, so the typing that follows is the only thing that can
    // set it again.
    prompter_.Expect(Kind::kChooseFile, kConfigurationFilter, (root_ / "tasks.vld").string());
    Trigger("SaveAs2");
    ASSERT_FALSE(session().modified());
    Type(Find<QComboBox>("tasktoedit1"), "/pst/tasks.pst");
    EXPECT_TRUE(session().modified());
    EXPECT_EQ(console().configuration.pages[7].database, "/pst/tasks.pst");

    // A browse choice fills the first field; a cancelled one changes nothing.
    window().ShowPage(0);
    Choose(window().panel(0).picker(), FindSystemRow(0, "DUMMY"));
    Type(Find<QComboBox>("emailfromedit1"), "/start/here");
    // The directory chooser starts at the field's current text, and the directory it returns
    // replaces the first field.
    prompter_.Expect(Kind::kChooseDirectory, "/start/here", (root_ / "data").string());
    QTest::mouseClick(&Find<QPushButton>("emailfrombtn1"), Qt::LeftButton);
    EXPECT_EQ(console().configuration.pages[0].database, (root_ / "data").string());
    // The second chooser starts at the value chosen before. Its empty answer, a cancel, leaves the
    // field as it was.
    prompter_.Expect(Kind::kChooseDirectory, (root_ / "data").string(), "");
    QTest::mouseClick(&Find<QPushButton>("emailfrombtn1"), Qt::LeftButton);
    EXPECT_EQ(Find<QComboBox>("emailfromedit1").currentText().toStdString(), (root_ / "data").string());
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(MainWindowTest, ViewAndHelpMenusReachTheirFilesAndTopics) {
    Start({"/F", WriteConfigurationFile("abc.vld")});
    // With displayLogResult set to 0, showing the master log fails, and the failure appears as the
    // warning queued next.
    gCalls.displayLogResult = 0;
    prompter_.Expect(Kind::kWarn, "Unable to open log file");
    Trigger("MasterLog1");

    // The choosers open where the reports and job logs of abc.vld are.
    const std::string report = work_ + "abc/Migration Report 1.xml";
    prompter_.Expect(Kind::kChooseFile, "Migration Reports (*.xml)|*.xml|All Files (*.*)|*.*", report);
    Trigger("MigrationReports1");
    EXPECT_EQ(prompter_.lastDirectory(), work_ + "abc/");
    // opened_ records each file the window opens. The chosen report is the only entry so far.
    EXPECT_EQ(opened_, std::vector<std::string>{report});
    prompter_.Expect(Kind::kChooseFile, "Log Files (vllog*.html)|vllog*.html|All Files (*.*)|*.*", "");
    Trigger("LogFiles1");
    EXPECT_EQ(opened_.size(), 1u) << "a cancelled chooser opens nothing";
    // With /LD they open in the log directory, and /LTEXT offers text logs.
    console().state.settings.logDirectory = (root_ / "logs").string() + "/";
    console().state.settings.htmlJobLogs = false;
    prompter_.Expect(Kind::kChooseFile, "Log Files (vllog*.txt)|vllog*.txt|All Files (*.*)|*.*", "");
    Trigger("LogFiles1");
    EXPECT_EQ(prompter_.lastDirectory(), (root_ / "logs").string() + "/");

    // The summary shows modally; its OK ends the menu command.
    QTimer::singleShot(0, &window(), [this] {
        OptionsSummaryWindow& summary = window().summary();
        EXPECT_TRUE(summary.isVisible());
        EXPECT_TRUE(summary.viewoptions().toPlainText().startsWith("The following options are enabled:"));
        summary.okButton().click();
    });
    Trigger("EnabledOptionsSummary1");
    EXPECT_FALSE(window().summary().isVisible());

    Trigger("Contents1");
    emit Find<QLabel>("Label18").linkActivated("#");
    Trigger("EmailLogFiles1");
    Trigger("PrivacyPolicy1");
    // Across the four commands above, two help topics are recorded in order, the e-mail command
    // records the session's configuration path, and the privacy command opens its page.
    EXPECT_EQ(gCalls.helpTopics, (std::vector<int>{10, 816}));
    // Each opens its own page of the help shipped beside the program.
    EXPECT_EQ(gCalls.helpPages, (std::vector<std::string>{kProgramDir + "help/10.htm", kProgramDir + "help/816.htm"}));
    for (const std::string& page : gCalls.helpPages) EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
    EXPECT_EQ(gCalls.emailedConfigurations, std::vector<std::string>{session().path()});
    EXPECT_EQ(opened_.back(), kProgramDir + "help/privacy.htm");
    EXPECT_TRUE(std::filesystem::is_regular_file(opened_.back()));

    EXPECT_TRUE(prompter_.Done());
}

// Every help topic the windows, the system tables and the option catalogue
// name has its page beside the program, so no help button opens nothing.
TEST(HelpPages, EveryTopicHasItsPage) {
    const std::string help = kProgramDir + kHelpDirectoryName;
    // Topics are gathered from the named constants, one per lists page (eight pages), each window,
    // each system row with a positive topic, and each option row with a positive topic.
    std::vector<int> topics = {kHelpContentsTopic, kMonitorHelpTopic, kScheduleHelpTopic, kEntityMatchHelpTopic,
                               kLoadColumnHelpTopic, kCommonOptionsTopic, kMoreInformationTopic};
    for (int page = 0; page < 8; ++page) topics.push_back(ListsPageHelpTopic(page));
    for (const WindowHelpTopic& window : kWindowHelpTopics) topics.push_back(window.topic);
    for (int table = 0; table < kSystemTableCount; ++table)
        for (const SystemRow& row : SystemTable(table))
            if (row.helpTopic > 0) topics.push_back(row.helpTopic);
    OptionTable options;
    // The option catalogue is read from vlod.dat beside the program. If it cannot be opened, the
    // rest of the test is skipped.
    ASSERT_TRUE(options.Load(kProgramDir + "vlod.dat").opened);
    for (const OptionRow& row : options.rows())
        if (row.topic > 0) topics.push_back(row.topic);
    for (int topic : topics)
        EXPECT_EQ(HelpPagePath(help, topic), help + std::to_string(topic) + ".htm") << "no page for topic " << topic;
    EXPECT_TRUE(std::filesystem::is_regular_file(help + kPrivacyPage));
}

TEST_F(MainWindowTest, StartButtonsAndScheduleReachTheirFlows) {
    Start({"/F", WriteConfigurationFile("abc.vld")});
    // Only the mail page is configured: the pre-flight question, and No
    // starts nothing.
    const std::string notConfigured =
        "The following conversions have not been configured or enabled:\n\nAddress Book, Calendar, "
        "Task\n\nContinue with migration?";
    prompter_.Expect(Kind::kConfirm, notConfigured, "no");
    Find<QPushButton>("Button1").click();
    // A batch without $vars is refused after the job copies were written.
    prompter_.Expect(Kind::kConfirm, notConfigured, "yes");
    prompter_.Expect(Kind::kWarn, "Error - no $vars are configured in your batch migration specification");
    // Button2 starts the batch run. After Yes, it warns because abc.vld's batch rows define no
    // $vars.
    Find<QPushButton>("Button2").click();
    EXPECT_TRUE(prompter_.Done());
    // Refusing the batch leaves the session unmodified.
    EXPECT_FALSE(session().modified());

    // A schedule set through its window modifies the configuration.
    QTimer::singleShot(0, &window(), [this] {
        ScheduleWindow& schedule = window().schedule();
        EXPECT_TRUE(schedule.isVisible());
        schedule.checkBox(kStartTime).click();
        schedule.okButton().click();
    });
    prompter_.Expect(Kind::kInform, "Schedule will take effect once you have started the migration process");
    Trigger("ScheduleMigration1");
    EXPECT_GT(console().configuration.schedule.start, 0);
    EXPECT_TRUE(session().modified());

    // The last results open view-only.
    QTimer::singleShot(0, &window(), [this] {
        EXPECT_TRUE(window().monitor().ViewOnly());
        window().monitor().button().click();
    });
    Trigger("LastMonitorResults1");
    EXPECT_TRUE(prompter_.Done());
}

// A configuration read from a file may name a system the pickers would
// refuse: Start says so before any question or job.
TEST_F(MainWindowTest, StartRefusesWhatNoJobCouldUse) {
    Start({"/F", WriteConfigurationFile("abc.vld")});
    // The code is set directly, bypassing the picker that would refuse it.
    console().configuration.pages[0].code = "MSG";
    prompter_.Expect(Kind::kWarn, "No module of this system serves the e-mail source Outlook MSG (MSG, system 24). "
                                  "No job was started; choose a system this installation serves (vlrun --help "
                                  "lists them).");
    Find<QPushButton>("Button1").click();
    EXPECT_TRUE(prompter_.Done());

    // So is a filter value no job could use.
    console().configuration.pages[0].code = "DUMMY";
    const OptionRow* dates = console().options.FindSwitch("/MAILDATES");
    ASSERT_NE(dates, nullptr);
    // SetOption returns an empty string when it accepts the value. The date check runs only at
    // start, when it refuses month 13 with an empty TO part.
    ASSERT_EQ(console().options.SetOption(console().options.IndexOf(*dates), true, "2020-13-01,"), "");
    prompter_.Expect(Kind::kWarn, "The value \"2020-13-01,\" of /MAILDATES is not a date range FROM,TO "
                                  "(YYYY-MM-DD). No job was started.");
    Find<QPushButton>("Button2").click();
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(MainWindowTest, TestLogonOfAnHtmlTargetNeedsAWritableDirectory) {
    Start();
    Choose(window().panel(1).picker(), FindSystemRow(1, "HTML"));
    // An existing directory as the HTML target makes the test logon succeed.
    fs::create_directories(root_ / "archive");
    Type(Find<QComboBox>("emailtoedit1"), QString::fromStdString((root_ / "archive").string()));
    prompter_.Expect(Kind::kInform, "Logon to target system was successful, see master log file for details");
    QTest::mouseClick(&Find<QPushButton>("TestBtn"), Qt::LeftButton);

    std::ofstream(root_ / "file.txt") << "a file, not a directory\n";
    // A path beneath a regular file can never be created as a directory, so the same logon fails.
    Type(Find<QComboBox>("emailtoedit1"), QString::fromStdString((root_ / "file.txt" / "below").string()));
    prompter_.Expect(Kind::kWarn, "Unable to log on to target system, see master log file for details");
    QTest::mouseClick(&Find<QPushButton>("TestBtn"), Qt::LeftButton);
    EXPECT_TRUE(prompter_.Done());
    // After both outcomes, no override cursor is left set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, ExportWritesTheChosenListAndAsksBeforeReplacing) {
    Start();
    BatchRow row;
    row.vars = {"ann", "", "/srv/a;b"};
    // The blank middle row is not exported, so three rows give two lines.
    console().configuration.batch = {row, BatchRow{}, row};
    ExportWindow& exporter = window().exportWindow();
    const std::string path = work_ + "export.csv";
    // The menu opens the window modally on the work directory's export.csv.
    QTimer::singleShot(0, &window(), [&] {
        EXPECT_EQ(exporter.fileName().text().toStdString(), path);
        EXPECT_TRUE(exporter.choice(ExportedList::kBatch).isChecked());
        ExpectSoundLayout(exporter, "export_window", QSize(ExportWindow::kWidth, ExportWindow::kHeight));
        prompter_.Expect(Kind::kInform, "2 lines have been exported");
        exporter.exportButton().click();
    });
    Trigger("ExportBatchData1");
    EXPECT_FALSE(exporter.isVisible());
    // Fields are separated by ";" and each line ends with ";" and CRLF. The field that contains
    // ";" is quoted, so "/srv/a;b" is written as "\"/srv/a;b\"".
    EXPECT_EQ(ReadAll(path), "ann;;\"/srv/a;b\";\r\nann;;\"/srv/a;b\";\r\n");

    // An existing file is replaced only on Yes; an unwritable one keeps the
    // window open with its message.
    exporter.show();
    // The folder map list is empty, so after Yes the file is replaced with nothing, which the "0
    // lines" notice reports.
    exporter.choice(ExportedList::kFolderMap).setChecked(true);
    prompter_.Expect(Kind::kConfirm, "File already exists - overwrite?", "no");
    exporter.exportButton().click();
    EXPECT_TRUE(exporter.isVisible());
    EXPECT_NE(ReadAll(path), "");
    prompter_.Expect(Kind::kConfirm, "File already exists - overwrite?", "yes")
        .Expect(Kind::kInform, "0 lines have been exported");
    exporter.exportButton().click();
    EXPECT_EQ(ReadAll(path), "");
    exporter.show();
    // The directory "missing" does not exist, so the file cannot be opened and the window stays
    // open.
    exporter.fileName().setText(QString::fromStdString((root_ / "missing" / "x.csv").string()));
    prompter_.Expect(Kind::kWarn, "Cannot open file");
    exporter.exportButton().click();
    EXPECT_TRUE(exporter.isVisible());
    exporter.reject();
    EXPECT_TRUE(prompter_.Done());
}

// Runs `check` once the dialog shows (a modal one shows inside the click
// that opens it).
void WhenShown(QDialog& dialog, std::function<void()> check) {
    // The timer is a child of the dialog and is deleted with it. It polls every 10 ms until the
    // dialog is visible.
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, &dialog, [timer, &dialog, check] {
        if (!dialog.isVisible()) return;
        // Stopping before check() runs matters because check may open another modal dialog. That
        // nested loop would otherwise fire this timer again and repeat the check.
        timer->stop();
        timer->deleteLater();
        check();
    });
    timer->start(10);
}

TEST_F(MainWindowTest, BatchValidationCountsEachRowAndWritesItsReport) {
    Start();
    // With no batch rows, validation only warns.
    prompter_.Expect(Kind::kWarn, "There is no batch data defined");
    Trigger("ValidateBatchSetup1");

    fs::create_directories(root_ / "data" / "present");
    Configuration& c = console().configuration;
    c.batch.clear();  // the grid's empty starting rows
    // The rows pair with the data folders: "present" exists under data, while "missing" and the
    // empty user do not. The last user carries "&", which must be escaped in the XML report.
    for (const char* user : {"present", "missing", "", "C:\\mail\\a&b.pst"}) {
        BatchRow row;
        row.vars[0] = user;
        c.batch.push_back(row);
    }
    // $var1 in the database path is replaced by each row's first var, so the first row points at
    // data/present.
    c.pages[0] = {"DUMMY", (root_ / "data").string() + "/$var1", "", "", "", false};
    c.pages[1] = {"HTML", (root_ / "archive").string() + "/$var1", "$var1", "pw-$var1", "", false};
    // ShowConfiguration carries the edited configuration into the panels before validation reads
    // them.
    window().ShowConfiguration();

    BatchTestWindow& test = window().batchTest();
    BatchReportWindow& counts = window().batchReport();
    WhenShown(test, [&] {
        ExpectSoundLayout(test, "batch_test", QSize(BatchTestWindow::kWidth, BatchTestWindow::kHeight));
        prompter_.Expect(Kind::kWarn, "You must check at least one box");
        test.startButton().click();
        test.box(0).setChecked(true);
        test.box(1).setChecked(true);
        // A report folder that cannot be made stops the test before any
        // logon.
        std::ofstream(root_ / "afile") << "a file where the folder goes\n";
        console().state.settings.logDirectory = (root_ / "afile").string() + "/";
        prompter_.Expect(Kind::kWarn, "Cannot open report file " + (root_ / "afile").string() +
                                          "/Batch Migration Setup Report.xml");
        test.startButton().click();
        EXPECT_TRUE(test.startButton().isEnabled());
        // Clearing the log directory sends the report to its default place under work_ +
        // "default_v12/".
        console().state.settings.logDirectory.clear();
        // The counts window is a second modal dialog, opened from inside the first by the start
        // click below. Its own WhenShown therefore runs within that click.
        WhenShown(counts, [&] {
            EXPECT_EQ(counts.passed(0).text(), "Passed: 1");
            EXPECT_EQ(counts.failed(0).text(), "Failed: 2");
            EXPECT_EQ(counts.passed(2).text(), "Passed: 0");
            ExpectSoundLayout(counts, "batch_counts", QSize(BatchReportWindow::kWidth, BatchReportWindow::kHeight));
            QTest::mouseClick(counts.findChild<QPushButton*>("Button1"), Qt::LeftButton);
            counts.accept();
        });
        test.startButton().click();
        EXPECT_FALSE(test.running());
        EXPECT_TRUE(test.startButton().isEnabled());
        // Cancel with no test under way closes the window.
        test.cancelButton().click();
    });
    Trigger("ValidateBatchSetup1");
    EXPECT_FALSE(test.isVisible());

    const std::string report = work_ + "default_v12/Batch Migration Setup Report.xml";
    EXPECT_EQ(opened_, std::vector<std::string>{report});
    const std::string text = ReadAll(report);
    // 13 is the expected row count of the worksheet written for these four batch rows.
    EXPECT_NE(text.find("ss:ExpandedRowCount=\"13\""), std::string::npos);
    EXPECT_NE(text.find("C:\\mail\\a&amp;b.pst"), std::string::npos);
    const std::string log = ReadAll(work_ + "vlmaster.log");
    EXPECT_NE(log.find("Logon result for user=, database=" + (root_ / "data").string() + "/present, password=*****: 0"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("pw-"), std::string::npos) << "no password in the master log";
    EXPECT_TRUE(prompter_.Done());
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionOfTheBuild) {
    Start();
    AboutBox& about = window().about();
    // The version label must read "Version", major.minor, then a build number and a
    // four-digit-year date in parentheses.
    EXPECT_TRUE(std::regex_match(about.version().text().toStdString(),
                                 std::regex(R"(Version \d+\.\d+ \(build \d+, \d{4}-\d{2}-\d{2}\))")))
        << about.version().text().toStdString();
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    // The expected size is computed from the box's designed width plus fixed amounts and its
    // height.
    ExpectSoundLayout(about, "about_box", QSize(AboutBox::kDesignedWidth + 19 + 50, AboutBox::kHeight));
    QTest::mouseClick(&about.okButton(), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // OK closes the box with QDialog::Accepted.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace main_window_test
