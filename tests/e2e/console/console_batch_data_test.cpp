// velmain /CMDL /BATCHDATA: the file's rows join the configuration's batch
// rows before the run, one job each with that row's values.
#include "console_run_fixture.h"

namespace {

bool HoldsFiles(const fs::path& directory) {
    return fs::is_directory(directory) && !fs::is_empty(directory);
}

TEST_F(ConsoleRunTest, BatchDataFileRowsEachRunAJob) {
    const std::string config = WriteConfiguration(1);
    console_e2e::AddMailFolder(root_, "ann");
    console_e2e::AddMailFolder(root_, "bob");
    const fs::path users = root_ / "users.csv";
    // Semicolons outnumber commas in the first line; CR LF line ends.
    std::ofstream(users, std::ios::binary) << "ann;0;x,y\r\n\"bob\";0\r\n";
    const ProgramRun run = Velmain({"/CMDL", "8", "/F", config, "/BATCHDATA", users.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 of 3 jobs migrated in"), std::string::npos) << run.output;
    for (const char* user : {"user <1> & co", "ann", "bob"}) EXPECT_TRUE(HoldsFiles(root_ / "archive" / user)) << user;
}

TEST_F(ConsoleRunTest, ABatchDataFileThatGivesNoRowIsLoggedAndTheRunGoesOn) {
    const std::string config = WriteConfiguration(1);
    const fs::path empty = root_ / "empty.csv";
    std::ofstream(empty, std::ios::binary) << "\xEF\xBB\xBF";
    for (const fs::path& file : {empty, root_ / "missing.csv"}) {
        SCOPED_TRACE(file.string());
        const ProgramRun run = Velmain({"/CMDL", "8", "/F", config, "/BATCHDATA", file.string()});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("1 of 1 jobs migrated in"), std::string::npos) << run.output;
    }
    const std::string log = ReadAll(root_ / "Velmora" / "vlmaster.log");
    EXPECT_NE(log.find("VL Warning: Unable to load file"), std::string::npos) << log;
    EXPECT_NE(log.find("VL Error: unable to open batch data file " + (root_ / "missing.csv").string()),
              std::string::npos)
        << log;
}

// An empty batch row, in the configuration or from a blank line of the
// batch data file, runs no job and shifts no other: each job migrates its own
// row's user, under its own row number, and the report has one row per job
// with that row's source.
TEST_F(ConsoleRunTest, AnEmptyBatchRowRunsNoJobAndShiftsNone) {
    const std::string config = WriteConfiguration(1);
    const std::string rowOne = "user <1> & co";
    for (const char* user : {"alice", "dave", "eve"}) console_e2e::AddMailFolder(root_, user);
    const std::string empty = "\t\t\t\t\t\t\t\t\t\r\n";
    struct Case {
        const char* name;
        std::string batchLines;  // added after the configuration's row 1
        std::string file;        // the /BATCHDATA file, when given
        std::vector<std::pair<int, std::string>> jobs;  // batch row, user
    };
    const Case cases[] = {
        {"configuration", empty + "alice\t0\t\t\t\t\t\t\t\t\r\n" + empty + "dave\t0\t\t\t\t\t\t\t\t\r\n", "",
         {{1, rowOne}, {3, "alice"}, {5, "dave"}}},
        {"batch data file", "", "alice;0\r\n\r\ndave;0\r\neve;0\r\n",
         {{1, rowOne}, {2, "alice"}, {4, "dave"}, {5, "eve"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = ReadAll(config);
        const size_t batch = text.find("[SwitchData]");
        ASSERT_NE(batch, std::string::npos);
        text.insert(batch, c.batchLines);
        std::ofstream(root_ / "gap.vld", std::ios::binary | std::ios::trunc) << text;
        fs::remove_all(root_ / "Velmora" / "gap");
        for (const auto& entry : fs::directory_iterator(root_ / "archive")) {
            fs::remove_all(entry.path());
            fs::create_directories(entry.path());
        }
        std::vector<std::string> args = {"/CMDL", "8", "/F", (root_ / "gap.vld").string()};
        if (!c.file.empty()) {
            std::ofstream(root_ / "users.csv", std::ios::binary | std::ios::trunc) << c.file;
            args.insert(args.end(), {"/BATCHDATA", (root_ / "users.csv").string()});
        }
        const ProgramRun run = Velmain(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string count = std::to_string(c.jobs.size());
        EXPECT_NE(run.output.find(count + " of " + count + " jobs migrated in"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(root_ / "archive" / "$VAR1"));

        const fs::path logs = root_ / "Velmora" / "gap";
        const std::string report = ReadAll(logs / "Migration Report 1.xml");
        size_t reportRows = 0;
        for (size_t at = 0; (at = report.find("<Row><Cell><Data ss:Type=\"Number\">", at)) != std::string::npos; ++at)
            ++reportRows;
        EXPECT_EQ(reportRows, c.jobs.size()) << report;
        for (const auto& [row, user] : c.jobs) {
            SCOPED_TRACE(user);
            EXPECT_TRUE(HoldsFiles(root_ / "archive" / user));
            EXPECT_TRUE(fs::exists(logs / ("vllog-" + std::to_string(row) + ".html")));
            const std::string from = (root_ / "data" / user).string();
            std::string escaped;
            for (const char ch : from) escaped += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : std::string(1, ch);
            EXPECT_NE(report.find("<Row><Cell><Data ss:Type=\"Number\">" + std::to_string(row) +
                                  "</Data></Cell><Cell><Data ss:Type=\"String\">Completed</Data></Cell><Cell><Data "
                                  "ss:Type=\"String\">" + escaped + "</Data>"),
                      std::string::npos)
                << report;
        }
    }
}

// A configuration that uses only $VAR2: a row whose $VAR1 is empty holds
// values but is no job, from the configuration or the batch data file. The
// run names it on the output and in the master log and migrates the others.
TEST_F(ConsoleRunTest, ARowWithValuesButNoVar1IsNamedAndRunsNoJob) {
    std::string text = ReadAll(WriteConfiguration(1));
    const size_t stall = text.find("/DUMMYSTALL $VAR2");
    ASSERT_NE(stall, std::string::npos);
    text.replace(stall, 17, "/DUMMYSTALL 0");
    for (size_t at = 0; (at = text.find("$VAR1", at)) != std::string::npos;) text.replace(at, 5, "$VAR2");
    const size_t start = text.find("[BatchData]\r\n") + 13;
    text.erase(start, text.find("[SwitchData]") - start);
    for (const char* user : {"ann", "bob", "cat"}) console_e2e::AddMailFolder(root_, user);
    const struct {
        const char* name;
        std::string batchLines;
        std::string file;  // the /BATCHDATA file, when given
    } cases[] = {
        {"configuration", "Ann A\tann\t\t\t\t\t\t\t\t\r\n\tbob\t\t\t\t\t\t\t\t\r\nCat C\tcat\t\t\t\t\t\t\t\t\r\n", ""},
        {"batch data file", "", "Ann A;ann\r\n;bob\r\nCat C;cat\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string withRows = text;
        withRows.insert(start, c.batchLines);
        std::ofstream(root_ / "var2.vld", std::ios::binary | std::ios::trunc) << withRows;
        fs::remove_all(root_ / "Velmora");
        for (const char* user : {"ann", "bob", "cat"}) {
            fs::remove_all(root_ / "archive" / user);
            fs::create_directories(root_ / "archive" / user);
        }
        std::vector<std::string> args = {"/CMDL", "8", "/F", (root_ / "var2.vld").string()};
        if (!c.file.empty()) {
            std::ofstream(root_ / "users.csv", std::ios::binary | std::ios::trunc) << c.file;
            args.insert(args.end(), {"/BATCHDATA", (root_ / "users.csv").string()});
        }
        const ProgramRun run = Velmain(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const std::string told = "Batch row 2 holds values but no $VAR1, so it is no job.";
        EXPECT_NE(run.output.find(told), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("2 of 2 jobs migrated in"), std::string::npos) << run.output;
        EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find("VL Warning: " + told), std::string::npos);
        EXPECT_TRUE(HoldsFiles(root_ / "archive" / "ann"));
        EXPECT_TRUE(HoldsFiles(root_ / "archive" / "cat"));
        EXPECT_FALSE(HoldsFiles(root_ / "archive" / "bob"));
    }
}

// A TAB-separated file would put each whole line in $VAR1: it is refused in
// one message saying what the file must hold, before any job.
TEST_F(ConsoleRunTest, ATabSeparatedBatchDataFileIsRefusedBeforeAnyJob) {
    const std::string config = WriteConfiguration(1);
    const fs::path users = root_ / "users.txt";
    std::ofstream(users, std::ios::binary) << "ann\t0\nbob\t0\n";
    const ProgramRun run = Velmain({"/CMDL", "/F", config, "/BATCHDATA", users.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("The batch data file " + users.string() +
                              " holds a TAB in its line 1: a line holds one job's values of $VAR1 to $VAR8, "
                              "separated by ';' or ',' (as the Lists window's export writes them). No job was "
                              "started."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("configuration copy"), std::string::npos) << run.output;
    EXPECT_EQ(ReadAll(root_ / "Velmora" / "vlmaster.log").find("Created process"), std::string::npos);
}

// A spreadsheet writes a cell holding a line break between quotes: it is one
// value of one row, never a job of its own. A configuration cannot hold the
// line break, so the run stops naming the row and the variable, not the
// value (it may be a password), before any job.
TEST_F(ConsoleRunTest, AQuotedLineBreakMakesNoJobOfItsOwn) {
    const std::string config = WriteConfiguration(1);
    const fs::path users = root_ / "users.csv";
    std::ofstream(users, std::ios::binary) << "gina,\"line1\r\nline2\",z\r\n";
    const ProgramRun run = Velmain({"/CMDL", "8", "/F", config, "/BATCHDATA", users.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("The value of $VAR2 in batch row 2 holds a line break or TAB, which the "
                              "configuration file cannot store."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("line2"), std::string::npos) << run.output;
    EXPECT_EQ(ReadAll(root_ / "Velmora" / "vlmaster.log").find("Created process"), std::string::npos);
}

// Skipped entries add up over the jobs: the completion report's total is the
// migration report's, wherever in the batch the skips fall (here the middle
// job passes over both its messages by date, the last job none).
TEST_F(ConsoleRunTest, SkippedEntriesAreTheSumOverTheJobs) {
    std::string text = ReadAll(WriteConfiguration(1));
    const size_t typed = text.find("Not Applicable /DUMMYSTALL $VAR2");
    ASSERT_NE(typed, std::string::npos);
    text.replace(typed, 32, "Not Applicable /DUMMYSTALL $VAR2 /MAILDATES $VAR3");
    std::string rows;
    for (const auto& [user, dates] : {std::pair<const char*, const char*>{"alice", "2000-01-01,"},
                                      {"carol", "2020-01-07,"}, {"eve", "2000-01-01,"}}) {
        console_e2e::AddMailFolder(root_, user);
        rows += std::string(user) + "\t0\t" + dates + "\t\t\t\t\t\t\t\r\n";
    }
    const size_t start = text.find("[BatchData]\r\n") + 13;
    text.replace(start, text.find("[SwitchData]") - start, rows);
    std::ofstream(root_ / "skips.vld", std::ios::binary) << text;

    const ProgramRun run = Velmain({"/CMDL", "8", "/F", (root_ / "skips.vld").string(), "/XMLSKIPPED"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3 of 3 jobs migrated in"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nSkipped Entries: 2\n"), std::string::npos) << run.output;
    const std::string report = ReadAll(root_ / "Velmora" / "skips" / "Migration Report 1.xml");
    EXPECT_NE(report.find("<Cell ss:Index=\"16\"><Data ss:Type=\"Number\">2</Data></Cell></Row>"), std::string::npos)
        << report;
}

// Rows marked migrated by an earlier run are passed over, and the run says
// so: an all-marked batch would otherwise end "0 of 2 jobs migrated" with
// no word why. /CMDL 1 runs the marked rows again.
TEST_F(ConsoleRunTest, RowsMarkedMigratedArePassedOverInWords) {
    console_e2e::AddMailFolder(root_, "ann");
    const std::string text = ReadAll(WriteConfiguration(1));
    const std::string rowOne = "user <1> & co\t0\t\t\t\t\t\t\t\t\r\n";
    const size_t row = text.find(rowOne);
    ASSERT_NE(row, std::string::npos) << text;
    const std::string marked = "user <1> & co\t0\t\t\t\t\t\t\t1\t\r\n";
    const std::string allMarked = marked + "ann\t0\t\t\t\t\t\t\t1\t\r\n";
    const std::string everyRow =
        "Every batch row (2) is marked migrated by an earlier run: no job ran (/CMDL 1 runs marked rows again).";
    const struct {
        const char* name;
        std::string rows;
        std::vector<std::string> args;
        std::vector<std::string> said;
    } cases[] = {
        {"all marked", allMarked, {"/CMDL"}, {"0 of 2 jobs migrated in", everyRow}},
        {"all marked, the whole report", allMarked, {"/CMDL", "8"}, {"0 of 2 jobs migrated in", everyRow}},
        {"one marked", marked + "ann\t0\t\t\t\t\t\t\t\t\r\n", {"/CMDL"},
         {"1 of 2 jobs migrated in",
          "1 of 2 batch rows were passed over: they are marked migrated by an earlier run."}},
        {"marks ignored", allMarked, {"/CMDL", "1"}, {"2 of 2 jobs migrated in"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string variant = text;
        variant.replace(row, rowOne.size(), c.rows);
        std::ofstream(root_ / "marked.vld", std::ios::binary | std::ios::trunc) << variant;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"/F", (root_ / "marked.vld").string()});
        const ProgramRun run = Velmain(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& line : c.said) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("marked migrated by an earlier run") == std::string::npos, c.said.size() == 1)
            << run.output;
    }
}

}  // namespace
