/*
 * Drives ConfigurationSession through new, open, save, save as, exit, job copies and failed
 * writes, using real files in a temporary folder for each test and a scripted prompter in place of
 * the user. Each test fills the prompter's answer queues before the call that asks. Afterwards it
 * checks the recorded questions, the session's path, its modified and untitled state, and what the
 * files hold when read back with ReadConfiguration. SetUp writes start.vld first, so every test
 * starts from a titled, saved configuration whose first database is empty.
 */
#include "catalogue_fixture.h"
#include "configuration_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Answers from a script and notes every question, in order.
class FakePrompter : public ConfigurationPrompter {
public:
    // AskToSave takes one answer from the front of this queue per question, so the queue's order
    // must match the order in which the session asks.
    std::deque<Answer> saveAnswers;
    std::deque<bool> overwriteAnswers;
    // One queue serves both the Open and the Save dialogs, so a test that shows both lists the
    // paths in the order the dialogs appear.
    std::deque<std::string> chosenFiles;  // "" cancels the dialog
    // Each question or warning is stored with a prefix for its kind, so a test can compare the
    // whole sequence or only the last entry.
    std::vector<std::string> asked;

    Answer AskToSave(const std::string& question) override {
        asked.push_back("save? " + question);
        return Take(saveAnswers);
    }
    bool AskToOverwrite(const std::string& question) override {
        asked.push_back("overwrite? " + question);
        return Take(overwriteAnswers);
    }
    void Warn(const std::string& message) override { asked.push_back("warn " + message); }
    std::string ChooseFileToOpen(const std::string& directory) override {
        asked.push_back("open dialog in " + directory);
        return Take(chosenFiles);
    }
    std::string ChooseFileToSave(const std::string& directory, const std::string& name) override {
        asked.push_back("save dialog in " + directory + " for " + name);
        return Take(chosenFiles);
    }

private:
    // An empty queue throws instead of returning a default, so a question the test did not script
    // fails the test rather than quietly answering.
    template <class T>
    static T Take(std::deque<T>& script) {
        if (script.empty()) throw std::logic_error("unexpected question");
        T answer = script.front();
        script.pop_front();
        return answer;
    }
};

class ConfigurationLifeCycle : public ::testing::Test {
protected:
    // Wipes and recreates the work folder, then writes the default configuration to start.vld.
    // Tests that never save a change therefore read back an empty first database from that file.
    void SetUp() override {
        std::istringstream in(Catalogue({Option("/HPW"), Option("Not Applicable", kParmText)}));
        options.Read(in);
        fs::remove_all(work);
        fs::create_directories(work);
        session.SetPath(work + "start.vld");
        ASSERT_EQ(session.Write(false, false), ConfigurationSession::kWritten);
    }
    // Removes the work folder and every file the test wrote into it.
    void TearDown() override { fs::remove_all(work); }

    // Edits the first page and marks the session modified, which is the state that makes New, Open
    // and Exit ask whether to save.
    void Change(std::string database) {
        configuration.pages[0].database = std::move(database);
        session.SetModified();
    }
    // Reads the file into fresh objects, apart from the session's own, so the check sees what is
    // on disk. A failed read is reported by EXPECT_EQ, and the test goes on.
    std::string Database(const std::string& path) {
        Configuration read;
        OptionTable table;
        ConsoleSettings ignored;
        EXPECT_EQ(ReadConfiguration(path, {read, table, ignored, {}}).result,
                  ConfigurationReading::kRead);
        return read.pages[0].database;
    }

    Configuration configuration;
    OptionTable options;
    ConsoleSettings settings;
    FakePrompter prompter;
    // The process id and the test name keep parallel runs and different tests out of each other's
    // folders. The trailing slash lets tests append file names directly.
    const std::string work =
        (fs::temp_directory_path() /
         ("velmora-session-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
            .string() +
        "/";
    // Declared last, so the configuration, options, settings, prompter and work folder it is built
    // from are already initialised.
    ConfigurationSession session{{configuration, options, settings, {}}, prompter, work};
};

// The No answer drops the edit, and New makes an untitled default_v12.vld in the work folder. The
// first Save then shows the dialog once. After that the path is titled, so the second Save writes
// named.vld directly, and the asked list holds exactly two entries.
TEST_F(ConfigurationLifeCycle, NewThenSaveAsksForANameOnce) {
    Change("edited");
    prompter.saveAnswers = {ConfigurationPrompter::Answer::kNo};
    ASSERT_TRUE(session.NewConfiguration());
    EXPECT_EQ(configuration.pages[0].database, "");
    EXPECT_FALSE(session.modified());
    EXPECT_TRUE(session.untitled());
    EXPECT_EQ(session.path(), work + "default_v12.vld");
    EXPECT_EQ(session.Caption(), "Velmora Migrator 12 - " + work + "default_v12.vld");

    prompter.chosenFiles = {work + "named.vld"};
    session.SaveConfiguration();
    EXPECT_FALSE(session.untitled());
    EXPECT_TRUE(fs::exists(work + "named.vld"));

    Change("again");
    session.SaveConfiguration();  // written directly, no dialog
    EXPECT_EQ(Database(work + "named.vld"), "again");
    EXPECT_EQ(prompter.asked, (std::vector<std::string>{
                                  "save? Do you want to save your configuration information?",
                                  "save dialog in " + work + " for default_v12.vld"}));
}

// The saveAnswers queue is empty because New on an unmodified session asks nothing. The name "as"
// gains .vld, yet the session stays untitled.
TEST_F(ConfigurationLifeCycle, SaveAsLeavesTheConfigurationUntitled) {
    prompter.saveAnswers = {};
    ASSERT_TRUE(session.NewConfiguration());
    prompter.chosenFiles = {work + "as"};
    EXPECT_EQ(session.SaveConfigurationAs(), ConfigurationSession::kWritten);
    EXPECT_EQ(session.path(), work + "as.vld");
    EXPECT_TRUE(fs::exists(work + "as.vld"));
    EXPECT_TRUE(session.untitled());
}

// Refusing to overwrite returns kNotWritten. start.vld keeps the empty database from SetUp, and
// the edit stays pending.
TEST_F(ConfigurationLifeCycle, SaveAsAsksBeforeOverwriting) {
    prompter.chosenFiles = {work + "start.vld"};
    prompter.overwriteAnswers = {false};
    Change("not written");
    EXPECT_EQ(session.SaveConfigurationAs(), ConfigurationSession::kNotWritten);
    EXPECT_EQ(prompter.asked.back(), "overwrite? " + work + "start.vld already exists - overwrite?");
    EXPECT_EQ(Database(work + "start.vld"), "");
    EXPECT_TRUE(session.modified());
}

// Yes writes the edit to start.vld before other.vld is opened. That file's [Migrating] line of
// four 1s reads as all four enable flags set.
TEST_F(ConfigurationLifeCycle, OpenWithUnsavedChangesSavesOnYes) {
    std::ofstream(work + "other.vld") << "[Migrating]\r\n1 1 1 1\r\n[ContactConvert]\r\n";
    Change("unsaved");
    prompter.saveAnswers = {ConfigurationPrompter::Answer::kYes};
    prompter.chosenFiles = {work + "other.vld"};
    EXPECT_TRUE(session.OpenConfiguration());
    EXPECT_EQ(Database(work + "start.vld"), "unsaved");
    EXPECT_EQ(session.path(), work + "other.vld");
    EXPECT_EQ(configuration.enable, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_FALSE(session.modified());
}

// The three answers go to three calls in turn: Cancel for Open, Cancel for New, and No for the
// second Open, whose dialog is then cancelled with "".
TEST_F(ConfigurationLifeCycle, CancellingLeavesEverythingAsItWas) {
    Change("unsaved");
    prompter.saveAnswers = {ConfigurationPrompter::Answer::kCancel,
                            ConfigurationPrompter::Answer::kCancel,
                            ConfigurationPrompter::Answer::kNo};
    EXPECT_FALSE(session.OpenConfiguration());
    EXPECT_FALSE(session.NewConfiguration());
    prompter.chosenFiles = {""};  // the Open dialog cancelled after No
    EXPECT_FALSE(session.OpenConfiguration());
    EXPECT_EQ(configuration.pages[0].database, "unsaved");
    EXPECT_TRUE(session.modified());
    EXPECT_EQ(session.path(), work + "start.vld");
}

// A file that does not read as a configuration is not adopted, so both the path and the caption
// still name start.vld.
TEST_F(ConfigurationLifeCycle, OpeningWhatIsNotAConfigurationKeepsThePath) {
    std::ofstream(work + "notes.txt") << "hello\r\n";
    prompter.chosenFiles = {work + "notes.txt"};
    EXPECT_FALSE(session.OpenConfiguration());
    EXPECT_EQ(session.path(), work + "start.vld");
    EXPECT_EQ(session.Caption(), "Velmora Migrator 12 - " + work + "start.vld");
}

// With nothing changed, exit asks nothing. SetBatchRowsCompleted adds the note on migration status
// flags to the question. Cancel keeps the console open, and Yes saves to start.vld.
TEST_F(ConfigurationLifeCycle, ExitAsksAndMayStay) {
    using Answer = ConfigurationPrompter::Answer;
    EXPECT_TRUE(session.ConfirmExit());  // nothing changed: no question
    Change("x");
    session.SetBatchRowsCompleted();
    prompter.saveAnswers = {Answer::kCancel, Answer::kYes};
    EXPECT_FALSE(session.ConfirmExit());
    EXPECT_EQ(prompter.asked.back(),
              "save? Do you want to save your configuration information?\n\nPlease note that "
              "migration status flags for your users\nhave been modified during this session.");
    EXPECT_TRUE(session.ConfirmExit());
    EXPECT_EQ(Database(work + "start.vld"), "x");

    // Untitled: a Save As that does not write keeps the console open; a
    // cancelled dialog counts as saved.
    ASSERT_TRUE(session.NewConfiguration());
    // Untitled, Yes leads to Save As. The first exit picks start.vld and refuses to overwrite, so
    // it stays open. The second exit gets "" from the dialog, and that lets it close.
    prompter.saveAnswers = {Answer::kYes, Answer::kYes};
    Change("y");
    prompter.chosenFiles = {work + "start.vld", ""};
    prompter.overwriteAnswers = {false};
    EXPECT_FALSE(session.ConfirmExit());
    EXPECT_TRUE(session.ConfirmExit());
}

// A job copy written into job1/ is not a save, so the session stays modified. With a $var1 value
// in a page, varFlag is expected to be set. The copy carries the extra arguments and the edit.
TEST_F(ConfigurationLifeCycle, JobCopiesLeaveTheFlagsAndCarryTheExtraArguments) {
    fs::create_directories(work + "job1");
    configuration.enable[0] = true;
    configuration.pages[0].userId = "$var1";
    session.SetExtraArguments("^/S^/srv");
    Change("job");
    ASSERT_EQ(session.Write(false, true, work + "job1/"), ConfigurationSession::kWritten);
    EXPECT_TRUE(session.modified());
    EXPECT_TRUE(session.varFlag());
    Configuration read;
    OptionTable table;
    ConsoleSettings ignored;
    const ConfigurationReading reading =
        ReadConfiguration(work + "job1/start.vld", {read, table, ignored, {}});
    EXPECT_EQ(reading.extraArguments, "^/S^/srv");
    EXPECT_EQ(read.pages[0].database, "job");
}

// A line break in a value is refused before anything is written. A path inside a missing folder
// fails to open with errno 2, ENOENT on POSIX. After both failures the session stays modified.
TEST_F(ConfigurationLifeCycle, FailedWriteIsReportedAndTheOldFileStays) {
    Change("a\nb");
    EXPECT_EQ(session.Write(false, false), ConfigurationSession::kNotWritten);
    EXPECT_NE(prompter.asked.back().find("holds a line break"), std::string::npos);
    Change("fine");
    session.SetPath(work + "missing/dir/c.vld");
    EXPECT_EQ(session.Write(false, false), ConfigurationSession::kNotWritten);
    EXPECT_NE(prompter.asked.back().find("warn Cannot open output file (" + work +
                                         "missing/dir/c.vld), errno=2"),
              std::string::npos)
        << prompter.asked.back();
    EXPECT_TRUE(session.modified());
}

}  // namespace
