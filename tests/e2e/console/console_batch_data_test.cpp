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

}  // namespace
