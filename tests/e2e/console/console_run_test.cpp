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

TEST_F(ConsoleRunTest, StallLimitOfZeroIsRefused) {
    const ProgramRun run = Velmain({"/CMDL", "/F", WriteConfiguration(1), "/MAXSTALL", "0"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("The stall limit must be above 0 seconds (/MAXSTALL)."), std::string::npos)
        << run.output;
}

}  // namespace
