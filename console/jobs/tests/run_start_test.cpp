/*
 * Drives the start of single and batch migrations against a scripted prompter and a temporary
 * directory tree, comparing the exact sequence of messages, questions and monitor opening. Every
 * flow begins with the preflight check of types left out, then runs the single or batch checks
 * before the monitor opens. The fixture's Start helper also checks that every scripted answer was
 * used and that no configuration copy stays in any job directory, whichever way the start ends.
 * Separate tests cover the image-target concurrency limit, an unwritable copy and a monitor name
 * already taken.
 */
#include "run_start.h"

#include "catalogue_fixture.h"
#include "job_directories.h"
#include "job_leftovers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Notes every message and question as "warn: text", "confirm: text",
// "yesnocancel: text" or "ok: text" and answers from a script
// ("yes", "no", "cancel", "ok").
class NotingPrompter : public ConsolePrompter {
public:
    // Scripted replies, consumed front first by Confirm, AskYesNoCancel and ConfirmOk; AskToSave
    // and AskToOverwrite reuse them through the first two.
    std::deque<std::string> answers;
    // Every message and question in the order shown, each prefixed with its kind, plus the "open
    // ..." entry that Start's monitor opener adds.
    std::vector<std::string> seen;

    void Warn(const std::string& m) override { seen.push_back("warn: " + m); }
    void Inform(const std::string& m) override { seen.push_back("inform: " + m); }
    bool Confirm(const std::string& q) override { return Take("confirm: ", q) == "yes"; }
    Answer AskYesNoCancel(const std::string& q) override {
        const std::string a = Take("yesnocancel: ", q);
        return a == "yes" ? Answer::kYes : a == "no" ? Answer::kNo : Answer::kCancel;
    }
    bool ConfirmOk(const std::string& q) override { return Take("ok: ", q) == "ok"; }
    Answer AskToSave(const std::string& q) override { return AskYesNoCancel(q); }
    bool AskToOverwrite(const std::string& q) override { return Confirm(q); }
    std::string ChooseFileToOpen(const std::string&) override { return {}; }
    std::string ChooseFileToSave(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFile(const std::string&, const std::string&) override { return {}; }
    std::string ChooseFileToWrite(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string ChooseDirectory(const std::string&) override { return {}; }

private:
    // Records the question before answering, so an unscripted question still shows in seen. Once
    // the script is used up it answers "no", which Confirm and ConfirmOk take as a refusal and
    // AskYesNoCancel as kNo.
    std::string Take(const char* kind, const std::string& question) {
        seen.push_back(kind + question);
        if (answers.empty()) return "no";
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
};

class RunStartTest : public testing::Test {
protected:
    void SetUp() override {
        // A name per process id keeps test processes running at once apart. Removing it first
        // clears whatever an interrupted earlier run left behind.
        root = fs::temp_directory_path() / ("run_start_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "work");
        // The catalogue holds two text options. SetOption(0, …) and SetOption(1, …) fill them
        // later, and PreflightCheck reads them as the work and temp directories.
        std::istringstream in(Catalogue({Option("/S", kParmText), Option("/D", kParmText)}));
        options.Read(in);
        settings.run.workDirectory = root.string() + "/work/";
        settings.run.tempDirectory = root.string() + "/temp/";
        settings.run.configurationName = "start.vld";
        session.SetPath(settings.run.workDirectory + "start.vld");
        // Mail from one system to another; the other types left out.
        configuration.enable[0] = true;
        configuration.pages[0].code = "EXCHANGE";
        configuration.pages[1].code = "HTML";
    }
    void TearDown() override { fs::remove_all(root); }

    // Puts $Var1 in a page field, which makes the configuration need batch rows. A single start
    // then refuses (SingleWithVariables), and a batch start without it warns that no $vars are
    // configured.
    void UseVariables() { configuration.pages[0].userId = "$Var1"; }
    // What a start did: the prompts, then "open single|batch [all]" when the
    // monitor was shown.
    std::vector<std::string> Start(bool batch, std::deque<std::string> answers) {
        prompter.answers = std::move(answers);
        MigrationRun run(settings, configuration, session, log);
        // The monitor opener records itself in seen, so its place after the last prompt is part of
        // what every test compares.
        const OpenMonitorFn open = [&](MigrationRun&, bool single, bool all) {
            // No copy waits for a job: each is written as its job starts.
            EXPECT_FALSE(fs::exists(JobDirectory(settings.run.tempDirectory, 1) + "start.vld"));
            prompter.seen.push_back(std::string("open ") + (single ? "single" : "batch") + (all ? " all" : ""));
        };
        if (batch)
            StartBatchMigration(options, prompter, run, configuration, open);
        else
            StartSingleMigration(options, prompter, run, configuration, open);
        // A question the flow skipped leaves its answer here. Together with Take's "no" default
        // and the record in seen, this catches both too few and too many questions.
        EXPECT_TRUE(prompter.answers.empty()) << "answers left unasked";
        // Every way out leaves the job directories empty.
        for (int n = 1; n <= kJobDirectories; ++n)
            EXPECT_FALSE(fs::exists(JobDirectory(settings.run.tempDirectory, n) + "start.vld")) << n;
        // Start never clears seen, so a second call in one test appends to the first unless the
        // caller clears it in between.
        return prompter.seen;
    }

    fs::path root;
    Configuration configuration;
    OptionTable options;
    ConsoleSettings consoleSettings;
    NotingPrompter prompter;
    // Declared after configuration, options, consoleSettings and prompter, which its initializer
    // uses, so those are constructed first. Moving it above them would hand it members not yet
    // constructed.
    ConfigurationSession session{{configuration, options, consoleSettings, {}}, prompter, ""};
    MigrationRunSettings settings;
    CollectedMasterLog log;
};

// With only mail enabled by SetUp, preflight lists the other three types. Every flow that gets
// past preflight answers this question first.
const std::string kLeftOut =
    "confirm: The following conversions have not been configured or enabled:\n\nAddress Book, "
    "Calendar, Task\n\nContinue with migration?";

using Prompts = std::vector<std::string>;

TEST_F(RunStartTest, PreflightNamesWhatIsLeftOut) {
    // With nothing enabled, the start ends with a warning alone. No question is asked, so the
    // empty script is fully used.
    configuration.enable[0] = false;
    EXPECT_EQ(Start(false, {}), Prompts{"warn: There are no migrations configured and enabled"});

    configuration.enable = {true, true, false, false};  // address book enabled, its target unselected
    configuration.pages[2].code = configuration.pages[3].code = "NOTES";
    // Mail stays enabled, but pages[1] now holds kUnselectedCode, so E-Mail joins the list while
    // the enabled address book does not. A "no" then stops the start.
    configuration.pages[1].code = std::string(kUnselectedCode);
    // Needed because Start appends to what the first call recorded.
    prompter.seen.clear();
    EXPECT_EQ(Start(false, {"no"}),
              Prompts{"confirm: The following conversions have not been configured or enabled:\n\n"
                      "E-Mail, Calendar, Task\n\nContinue with migration?"});
}

TEST_F(RunStartTest, PreflightLimitsImageTargetsAndTakesDirectoryRows) {
    // JPEG, TIFF, GPDF and PRINTER targets hold the concurrency and its maximum to 1, although 5
    // was asked for. HTML keeps 5 and kJobSlots.
    for (const char* code : {"JPEG", "TIFF", "GPDF", "PRINTER", "HTML"}) {
        SCOPED_TRACE(code);
        configuration.pages[1].code = code;
        configuration.enable[0] = false;  // the limit holds even with mail off
        configuration.enable[1] = true;
        configuration.pages[2].code = configuration.pages[3].code = "NOTES";
        // A fresh RunSettings each round, so a limit from an earlier code cannot carry over.
        RunSettings run;
        run.concurrency = 5;
        prompter.answers = {"yes"};
        ASSERT_TRUE(PreflightCheck(configuration, options, prompter, run));
        const bool one = std::string(code) != "HTML";
        EXPECT_EQ(run.concurrency, one ? 1 : 5);
        EXPECT_EQ(run.maxConcurrency, one ? 1 : kJobSlots);
    }
    // Option 0 gets a path without a trailing slash and option 1 a path with one. Preflight adds
    // the slash only where it is missing, giving /data/work/ and /data/temp/.
    ASSERT_EQ(options.SetOption(0, true, "/data/work"), "");
    ASSERT_EQ(options.SetOption(1, true, "/data/temp/"), "");
    RunSettings run;
    prompter.answers = {"yes"};
    ASSERT_TRUE(PreflightCheck(configuration, options, prompter, run));
    EXPECT_EQ(run.workDirectory, "/data/work/");
    EXPECT_EQ(run.tempDirectory, "/data/temp/");
}

// One start: single or batch, whether $Var1 is used, the batch rows, the scripted answers and the
// prompts expected.
struct FlowCase {
    const char* name;
    bool batch;
    bool variables;
    std::vector<std::pair<const char*, bool>> rows;  // $Var1 and its Migrated mark
    std::deque<std::string> answers;
    Prompts expected;
};

// The three-way question when m of n rows are marked migrated. For m = 1 and n = 3 it offers the
// remaining 2.
std::string Question(int m, int n) {
    return "yesnocancel: In this batch, you have already migrated " + std::to_string(m) + " of " +
           std::to_string(n) + "\nusers. Press YES to migrate only the remaining " +
           std::to_string(n - m) + ",\nNO to migrate all, or CANCEL to stop the migration.";
}

// Asked instead of Question when every row is marked migrated. OK re-migrates them all; any other
// answer stops the start.
const std::string kAll =
    "ok: You have already migrated all users in this batch.\nPress OK to re-migrate them, or "
    "CANCEL to stop the\nmigration.";

// YES to Question opens the batch for the remaining rows, NO opens it for all of them ("open batch
// all"), and CANCEL opens nothing. A blank row after the last filled one is no gap (OneUser), but
// one between filled rows is (Gap). The count reads "1 user" but "2 users".
const FlowCase kFlows[] = {
    {"SingleYes", false, false, {}, {"yes", "yes"},
     {kLeftOut, "confirm: This will perform a single user migration. Continue?", "open single"}},
    {"SingleNo", false, false, {}, {"yes", "no"},
     {kLeftOut, "confirm: This will perform a single user migration. Continue?"}},
    {"SingleWithVariables", false, true, {}, {"yes"},
     {kLeftOut, "warn: Error - since $vars are configured, you must perform a batch migration"}},
    {"PreflightDeclined", true, true, {{"ann", false}}, {"no"}, {kLeftOut}},
    // The errors come in this order, the first one found only.
    {"NoVariablesBeforeNoData", true, false, {}, {"yes"},
     {kLeftOut, "warn: Error - no $vars are configured in your batch migration specification"}},
    {"NoData", true, true, {{"", false}}, {"yes"}, {kLeftOut, "warn: Error - no batch data has been entered"}},
    {"Gap", true, true, {{"ann", false}, {"", false}, {"cy", false}}, {"yes"},
     {kLeftOut, "warn: Error - you have blank batch data - please save and\nre-load your configuration file"}},
    {"OneUser", true, true, {{"ann", false}, {"", false}}, {"yes", "yes"},
     {kLeftOut, "confirm: This will perform a batch migration of 1 user.  Continue?", "open batch"}},
    {"UsersDeclined", true, true, {{"ann", false}, {"bob", false}}, {"yes", "no"},
     {kLeftOut, "confirm: This will perform a batch migration of 2 users.  Continue?"}},
    {"SomeMigratedYes", true, true, {{"ann", true}, {"bob", false}, {"cy", false}}, {"yes", "yes"},
     {kLeftOut, Question(1, 3), "open batch"}},
    {"SomeMigratedNo", true, true, {{"ann", true}, {"bob", false}, {"cy", false}}, {"yes", "no"},
     {kLeftOut, Question(1, 3), "open batch all"}},
    {"SomeMigratedCancel", true, true, {{"ann", true}, {"bob", true}, {"cy", false}}, {"yes", "cancel"},
     {kLeftOut, Question(2, 3)}},
    {"AllMigratedOk", true, true, {{"ann", true}, {"bob", true}}, {"yes", "ok"},
     {kLeftOut, kAll, "open batch all"}},
    {"AllMigratedCancel", true, true, {{"ann", true}}, {"yes", "cancel"}, {kLeftOut, kAll}},
};

class StartFlowTest : public RunStartTest, public testing::WithParamInterface<FlowCase> {};

TEST_P(StartFlowTest, MessagesQuestionsAndMonitor) {
    const FlowCase& c = GetParam();
    if (c.variables) UseVariables();
    // Each row carries only $Var1 and its migrated mark; an empty $Var1 makes a blank row.
    for (const auto& [user, migrated] : c.rows) {
        BatchRow row;
        row.vars[0] = user;
        row.migrated = migrated;
        configuration.batch.push_back(row);
    }
    EXPECT_EQ(Start(c.batch, c.answers), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartFlowTest, testing::ValuesIn(kFlows),
                         [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

// Rows holding values but no $VAR1 are no jobs: each is named before the
// question, which counts the others.
TEST_F(RunStartTest, RowsWithValuesButNoVar1AreNamed) {
    UseVariables();
    // Rows 3 and 5 hold only a second value and row 4 holds nothing. Only rows 3 and 5 are named,
    // the blank row 4 passes silently, and the question counts the 2 rows that have a $VAR1.
    for (const auto& [var1, var2] : {std::pair<const char*, const char*>{"Ann A", "ann"}, {"Cat C", "cat"},
                                     {"", "bob"}, {"", ""}, {"", "dan"}}) {
        BatchRow row;
        row.vars[0] = var1;
        row.vars[1] = var2;
        configuration.batch.push_back(row);
    }
    EXPECT_EQ(Start(true, {"yes", "yes"}),
              (Prompts{kLeftOut,
                       "warn: Batch row 3 holds values but no $VAR1, so it is no job.\n"
                       "Batch row 5 holds values but no $VAR1, so it is no job.",
                       "confirm: This will perform a batch migration of 2 users.  Continue?", "open batch"}));
}

TEST_F(RunStartTest, UnwritableCopyStopsTheStartAndCleans) {
    // A directory where the first job's copy belongs: the writer cannot
    // replace it.
    const std::string temp = settings.run.tempDirectory;
    fs::create_directories(JobDirectory(temp, 1) + "start.vld");
    // Gives the owner full access to both directories, so the write fails on the directory
    // standing at the copy's path rather than on permissions.
    for (const std::string& d : {temp, JobDirectory(temp, 1)})
        fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
    // Marks the directory as a job directory and puts a file in it that the cleanup must keep, as
    // checked at the end.
    ASSERT_TRUE(sys::MarkJobDirectory(JobDirectory(temp, 1)));
    std::ofstream(JobDirectory(settings.run.tempDirectory, 1) + "lastuser.dat") << "kept";
    prompter.answers = {"yes"};
    MigrationRun run(settings, configuration, session, log);
    bool opened = false;
    StartSingleMigration(options, prompter, run, configuration, [&](MigrationRun&, bool, bool) { opened = true; });
    EXPECT_FALSE(opened);
    // First the preflight question, answered by the one yes, then the writer's own error and the
    // start's. No single-migration question follows, and the monitor never opens.
    ASSERT_EQ(prompter.seen.size(), 3u);
    // rfind at position 0 tests only that the message starts with this text, whatever follows
    // inside the parentheses.
    EXPECT_EQ(prompter.seen[1].rfind("warn: Cannot open output file (", 0), 0u) << prompter.seen[1];
    EXPECT_EQ(prompter.seen[2], "warn: Unable to write the configuration copy into " +
                                    JobDirectory(settings.run.tempDirectory, 1));
    // The failure at job 1 leaves no copy behind for job 2.
    EXPECT_FALSE(fs::exists(JobDirectory(settings.run.tempDirectory, 2) + "start.vld"));
    // Cleaning up after the failure keeps the other file in the job directory.
    EXPECT_TRUE(fs::exists(JobDirectory(settings.run.tempDirectory, 1) + "lastuser.dat"));
}

TEST_F(RunStartTest, TakenMonitorNameStartsNothing) {
    // An instance number taken from the process id and at least 100, so the monitor name below
    // belongs to this test process.
    settings.run.instance = 100 + getpid() % 100000;
    int error = 0;
    // A window already holding the monitor's name, as a console running with the same /INST would.
    const auto other = sys::Window::Create(
        "Velmora Migration Monitor " + std::to_string(settings.run.instance), &error);
    ASSERT_TRUE(other) << error;
    MigrationRun run(settings, configuration, session, log);
    // The job directories are prepared first, so the error comes from OpenMonitor's name check
    // itself.
    ASSERT_EQ(run.PrepareJobDirectories(), "");
    EXPECT_EQ(run.OpenMonitor(true, false),
              "The monitor \"Velmora Migration Monitor " + std::to_string(settings.run.instance) +
                  "\" is already open: another console runs with this instance number (/INST).");
    // The refused monitor leaves no run active.
    EXPECT_FALSE(run.Runner().RunActive());
}

}  // namespace
