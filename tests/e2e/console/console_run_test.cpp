// velmain /CMDL on a machine without a display: a batch of three jobs, one
// migrated, one refused at logon, one stalled.
#include "console_run_fixture.h"

#include <regex>

namespace {

TEST_F(ConsoleRunTest, BatchOfThreeEndsWithTheCountOfFailedJobs) {
    const std::string config = WriteConfiguration(3);
    const ProgramRun run =
        Velmain({"/CMDL", "8", "/F", config, "/CONCURRENT", "3", "/MAXSTALL", "2"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    const std::string log = ReadAll(root_ / "Velmora" / "vlmaster.log");
    EXPECT_NE(log.find("Loaded migration data file " + config), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Created process [0-9]+, log file " +
                                                  (root_ / "Velmora").string() +
                                                  "/batch/vllog-1.html, max stall=2")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Process [0-9]+ completed")));
    EXPECT_TRUE(std::regex_search(
        log, std::regex("VL Error: Unable to logon to the source system \\(process [0-9]+\\)")));
    EXPECT_TRUE(std::regex_search(
        log, std::regex("VL Error: Process [0-9]+ has been stalled [0-9]+ seconds - terminating")));
    EXPECT_NE(run.output.find("1 of 3 jobs migrated in"), std::string::npos) << run.output;
    // The job directories are emptied after the run.
    const std::string jobs = (root_ / ("velmora-" + std::to_string(geteuid()))).string();
    EXPECT_FALSE(fs::exists(jobs + "/VLProc1/batch.vld"));
}

// Filters given on the command line or typed in the free-text row reach the
// job: the archive holds the messages they let through.
TEST_F(ConsoleRunTest, FiltersChosenDecideWhichMessagesMigrate) {
    const std::string config = WriteConfiguration(0);
    const struct {
        std::vector<std::string> args;
        const char* typed;  // the free-text row's switches, when given
        bool note1, note2;
        int exitCode;
    } cases[] = {
        {{"/SEARCHSUBJECT", "note 2"}, nullptr, false, true, 0},
        {{"/SKIPSUBS", "note 1"}, nullptr, false, true, 0},
        {{}, "/DUMMYSTALL 0 /SEARCHSUBJECT Note 1", true, false, 0},
        {{"/MAILDATES", "2020-01-07,"}, nullptr, false, false, 0},
        {{"/MAILDATES", ",2020-01-06 10:00"}, nullptr, true, true, 0},  // the end counts in
        {{"/MAILDATES", "2020-01-05,2020-01-06"}, nullptr, true, true, 0},  // the whole TO day
        {{"/MAILDATES", "2020-01-05,2020-01-05 "}, nullptr, false, false, 0},
        {{"/MAILDATES", "January"}, nullptr, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : c.args.empty() ? "no filter" : c.args[1]);
        std::string text = ReadAll(config);
        if (c.typed) {
            const size_t row = text.find("Not Applicable /DUMMYSTALL $VAR2");
            ASSERT_NE(row, std::string::npos);
            text.replace(row, 32, std::string("Not Applicable ") + c.typed);
        }
        std::ofstream(root_ / "case.vld", std::ios::binary | std::ios::trunc) << text;
        fs::remove_all(root_ / "Velmora" / "case");  // the logs and the store of migrated items
        fs::remove_all(root_ / "archive" / "single");
        fs::create_directories(root_ / "archive" / "single");
        std::vector<std::string> args = {"/CMDL", "/F", (root_ / "case.vld").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = Velmain(args);
        EXPECT_EQ(run.exitCode != 0, c.exitCode != 0) << run.output;
        std::string pages;
        for (const auto& e : fs::recursive_directory_iterator(root_ / "archive" / "single"))
            if (e.is_regular_file()) pages += ReadAll(e.path());
        EXPECT_EQ(pages.find("Note 1") != std::string::npos, c.note1) << run.output;
        EXPECT_EQ(pages.find("Note 2") != std::string::npos, c.note2) << run.output;
        if (c.exitCode) {
            EXPECT_NE(run.output.find("The value \"January\" of /MAILDATES is not a date range"), std::string::npos)
                << run.output;
        }
    }
}

// /LTEXT given to velmain makes the jobs write text logs, under the name
// the master log gives them.
TEST_F(ConsoleRunTest, TextLogsFromTheCommandLine) {
    const ProgramRun run = Velmain({"/CMDL", "/F", WriteConfiguration(0), "/LTEXT"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const fs::path logs = root_ / "Velmora" / "batch";
    EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find("log file " + (logs / "vllog-1.txt").string()),
              std::string::npos);
    EXPECT_NE(ReadAll(logs / "vllog-1.txt").find("Inbox"), std::string::npos);
    EXPECT_FALSE(fs::exists(logs / "vllog-1.html"));
}

// The same source into a new archive writes nothing, since the store of
// migrated items is the source's: the end says so and where that store is.
TEST_F(ConsoleRunTest, ItemsMigratedBeforeAreToldWithTheirStore) {
    const std::string config = WriteConfiguration(0);
    ASSERT_EQ(Velmain({"/CMDL", "/F", config}).exitCode, 0);
    fs::remove_all(root_ / "archive" / "single");
    fs::create_directories(root_ / "archive" / "single");
    const ProgramRun run = Velmain({"/CMDL", "/F", config});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("2 items were passed over as migrated by an earlier run. The stores of migrated "
                              "items (migrated-*.db) are in " + (root_ / "Velmora" / "batch").string() + "/;"),
              std::string::npos)
        << run.output;
}

// An Outlook Express store read through the store API that gives no folder
// ends "migrated" with nothing written: the end says how to read the .dbx
// files of the directory instead.
TEST_F(ConsoleRunTest, AJobThatFoundNoFolderIsTold) {
    fs::copy_file(kProgramDir + "velexpress.so", program_ / "velexpress.so");
    std::string text = ReadAll(WriteConfiguration(0));
    const fs::path empty = root_ / "empty";
    fs::create_directories(empty);
    const std::string data = (root_ / "data" / "single").string();
    text.replace(text.find("\r\nDUMMY\r\n"), 9, "\r\nOE\r\n");
    text.replace(text.find(data), data.size(), empty.string());
    std::ofstream(root_ / "case.vld", std::ios::binary | std::ios::trunc) << text;
    const ProgramRun run = Velmain({"/CMDL", "/F", (root_ / "case.vld").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The job found no folder in its Outlook Express source: through the store API it "
                              "reads the store registered for the user. To read the .dbx files of a directory, "
                              "turn on \"Outlook Express files read directly, not through OEAPI\" (/OED) among "
                              "the options"),
              std::string::npos)
        << run.output;
}

// A mail whose attachment is over /MAXATTACHSIZE is passed over on purpose,
// as /SKIPSUBS passes one over: the job is completed, on every run, and the
// end tells of no failed job.
TEST_F(ConsoleRunTest, AMailOverTheAttachmentLimitLeavesTheJobCompleted) {
    const std::string config = WriteConfiguration(0);
    std::ofstream(root_ / "data" / "single" / "Inbox" / "m3.eml", std::ios::binary)
        << "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Note 3\r\n"
           "Date: Mon, 6 Jan 2020 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nText.\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"big.bin\"\r\n"
           "\r\n"
        << std::string(4000, 'x') << "\r\n--b--\r\n";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProgramRun velmain = Velmain({"/CMDL", "/F", config, "/MAXATTACHSIZE", "1"});
        EXPECT_EQ(velmain.exitCode, 0) << velmain.output;
        EXPECT_NE(velmain.output.find("1 of 1 jobs migrated"), std::string::npos) << velmain.output;
        EXPECT_EQ(velmain.output.find("failed or ended with errors"), std::string::npos) << velmain.output;
    }
    std::string pages;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "archive" / "single"))
        if (e.is_regular_file()) pages += ReadAll(e.path());
    EXPECT_NE(pages.find("Note 2"), std::string::npos);
    EXPECT_EQ(pages.find("Note 3"), std::string::npos);
}

TEST_F(ConsoleRunTest, StallLimitOfZeroIsRefused) {
    const ProgramRun run = Velmain({"/CMDL", "/F", WriteConfiguration(1), "/MAXSTALL", "0"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("The stall limit must be above 0 seconds (/MAXSTALL)."), std::string::npos)
        << run.output;
}

}  // namespace
