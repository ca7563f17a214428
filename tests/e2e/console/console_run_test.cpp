// velmain /CMDL on a machine without a display: a batch of three jobs, one
// migrated, one refused at logon, one stalled.
#include "console_run_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <regex>
#include <set>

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
    EXPECT_TRUE(std::regex_search(run.output,
                                  std::regex("The job passed over 2 items as migrated by an earlier run of its source: "
                                             "the store of migrated items " +
                                             (root_ / "Velmora" / "batch").string() +
                                             "/migrated-[^ ]+\\.db records them; a target that run wrote into holds "
                                             "those items already, and any other \\(a new one too\\) gets them "
                                             "only once that store is removed\\.")))
        << run.output;
}

// A store an earlier version named after the source's path is taken over
// by the source's own store, so the same job passes over what it migrated
// then; the earlier file is kept under another name, so that the store
// removed for a new target is not filled from it again.
TEST_F(ConsoleRunTest, AStoreAnEarlierVersionNamedIsTakenOver) {
    const std::string config = WriteConfiguration(0);
    ASSERT_EQ(Velmain({"/CMDL", "/F", config}).exitCode, 0);
    const fs::path logs = root_ / "Velmora" / "batch";
    std::vector<fs::path> stores;
    for (const auto& e : fs::directory_iterator(logs))
        if (e.path().extension() == ".db") stores.push_back(e.path());
    ASSERT_EQ(stores.size(), 1u);
    std::string earlierName = (root_ / "data" / "single").string();
    for (char& c : earlierName)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    earlierName.resize(std::min<size_t>(earlierName.size(), 120));
    const fs::path earlier = logs / ("migrated-" + earlierName + ".db");
    fs::rename(stores[0], earlier);
    const auto emptyArchive = [&] {
        fs::remove_all(root_ / "archive" / "single");
        fs::create_directories(root_ / "archive" / "single");
    };
    emptyArchive();
    const ProgramRun again = Velmain({"/CMDL", "/F", config});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find("The job passed over 2 items"), std::string::npos) << again.output;
    EXPECT_TRUE(fs::exists(stores[0]));
    EXPECT_FALSE(fs::exists(earlier));
    EXPECT_TRUE(fs::exists(earlier.string() + ".taken-over"));

    fs::remove(stores[0]);
    emptyArchive();
    const ProgramRun anew = Velmain({"/CMDL", "/F", config});
    ASSERT_EQ(anew.exitCode, 0) << anew.output;
    EXPECT_EQ(anew.output.find("passed over"), std::string::npos) << anew.output;
    EXPECT_NE(ReadAll(root_ / "archive" / "single" / "Inbox0.htm").find("Note 2"), std::string::npos);
}

// Rows of different mailboxes under one user field (an administrator's)
// hold the same mail: each row has a store of its own, so each archive gets
// it, with the rows run at once too; the same rows again into new archives
// are told row by row which store passed their items over.
TEST_F(ConsoleRunTest, RowsUnderOneUserFieldKeepStoresOfTheirOwn) {
    const std::string config = console_e2e::WriteBatchConfiguration(root_, 2, kProgramDir, "admin");
    console_e2e::AddMailFolder(root_, "user <2> & co");
    const std::vector<std::string> args = {"/CMDL", "/F", config, "/CONCURRENT", "2"};
    const ProgramRun run = Velmain(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("2 of 2 jobs migrated"), std::string::npos) << run.output;
    for (const char* user : {"user <1> & co", "user <2> & co"}) {
        const std::string page = ReadAll(root_ / "archive" / user / "Inbox0.htm");
        EXPECT_NE(page.find("Note 1"), std::string::npos) << user;
        EXPECT_NE(page.find("Note 2"), std::string::npos) << user;
        fs::remove_all(root_ / "archive" / user);
        fs::create_directories(root_ / "archive" / user);
    }
    const ProgramRun again = Velmain(args);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    std::set<std::string> stores;
    for (int row = 1; row <= 2; ++row) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(again.output, found,
                                      std::regex("The job of batch row " + std::to_string(row) +
                                                 " passed over 2 items as migrated by an earlier run of its source: "
                                                 "the store of migrated items ([^ ]+) records them")))
            << again.output;
        EXPECT_TRUE(fs::exists(found.str(1))) << found.str(1);
        stores.insert(found.str(1));
    }
    EXPECT_EQ(stores.size(), 2u);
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

// A directory named like a job directory under /D that the console did not
// make holds the user's files: the run is refused naming it, before any job,
// and its files stay.
TEST_F(ConsoleRunTest, AUsersVLProcDirectoryIsRefusedAndKept) {
    const std::string config = WriteConfiguration(1);
    const fs::path temp = root_ / "documents";
    fs::create_directories(temp / "VLProc2");
    for (const char* file : {"report.docx", "thesis.odt"}) std::ofstream(temp / "VLProc2" / file) << "the user's";
    const ProgramRun run = Velmain({"/CMDL", "8", "/F", config, "/D", temp.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string refusal = "Job directory not usable: " + (temp / "VLProc2").string() +
                                "/ was not made by this console (it holds no mark of the console naming it), so "
                                "nothing in it is touched: move it away or choose another temporary directory (/D).";
    EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
    const std::string log = ReadAll(root_ / "Velmora" / "vlmaster.log");
    EXPECT_NE(log.find("VL Error: " + refusal), std::string::npos) << log;
    EXPECT_EQ(log.find("Created process"), std::string::npos) << log;
    for (const char* file : {"report.docx", "thesis.odt"})
        EXPECT_EQ(ReadAll(temp / "VLProc2" / file), "the user's") << file;
    EXPECT_FALSE(fs::exists(temp / "VLProc2" / "velmora-job-directory.txt"));
}

// A stop time that passes while the first job runs: the jobs it kept from
// starting are told on the output and in the master log, with no window.
TEST_F(ConsoleRunTest, JobsTheStopTimeKeptFromStartingAreTold) {
    std::string text = ReadAll(WriteConfiguration(1));
    std::string rows;
    for (const auto& [user, stall] : {std::pair<const char*, const char*>{"ann", "1"}, {"bob", "0"}, {"cat", "0"}}) {
        console_e2e::AddMailFolder(root_, user);
        rows += std::string(user) + "\t" + stall + "\t\t\t\t\t\t\t\t\r\n";
    }
    const size_t start = text.find("[BatchData]\r\n") + 13;
    text.replace(start, text.find("[SwitchData]") - start, rows);
    // Four seconds from now, as the local day number the schedule keeps.
    const time_t stopAt = time(nullptr) + 4;
    struct tm local {};
    localtime_r(&stopAt, &local);
    char stop[64];
    std::snprintf(stop, sizeof stop, "-1.00000,%.5f,-1.00000,-1.00000",
                  25569.0 + static_cast<double>(stopAt + local.tm_gmtoff) / 86400.0);
    const size_t schedule = text.find("-1.00000,-1.00000,-1.00000,-1.00000");
    ASSERT_NE(schedule, std::string::npos);
    text.replace(schedule, 35, stop);
    std::ofstream(root_ / "stop.vld", std::ios::binary) << text;

    // The first job falls silent until the stall limit ends it, after the stop.
    const ProgramRun run = Velmain({"/CMDL", "8", "/F", (root_ / "stop.vld").string(), "/MAXSTALL", "7"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string told =
        "Migration was halted due to a pre-configured stop time. 2 jobs were not started: batch rows 2-3.";
    EXPECT_NE(run.output.find(told), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("0 of 3 jobs migrated in"), std::string::npos) << run.output;
    EXPECT_NE(ReadAll(root_ / "Velmora" / "vlmaster.log").find("VL Warning: " + told), std::string::npos);
    for (const char* user : {"bob", "cat"}) EXPECT_TRUE(fs::is_empty(root_ / "archive" / user)) << user;
}

TEST_F(ConsoleRunTest, StallLimitOfZeroIsRefused) {
    const ProgramRun run = Velmain({"/CMDL", "/F", WriteConfiguration(1), "/MAXSTALL", "0"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("The stall limit must be above 0 seconds (/MAXSTALL)."), std::string::npos)
        << run.output;
}

}  // namespace
