// velmain /CMDL on a machine without a display: a batch of three jobs run by
// a stand-in job program, one migrated, one refused at logon, one stalled.
#include "../run_program.h"

#include "configuration.h"
#include "configuration_file.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
const std::string kProgramDir = std::string(VELMORA_PROGRAM_DIR) + "/";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConsoleRunTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velmain-run-" + std::to_string(getpid()));
        program_ = root_ / "bin";
        fs::create_directories(program_);
        fs::create_directories(root_ / "config");
        for (const char* file : {"velmain", "libvelcore.so", "vlod.dat"})
            fs::copy_file(kProgramDir + file, program_ / file);
        fs::copy_file(kProgramDir + "fake_vlproc", program_ / "vlproc");
        setenv("VELMORA_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("VELMORA_APPDATA", root_.c_str(), 1);
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A configuration whose mail page names $VAR1, with `users` batch rows.
    std::string WriteConfiguration(int users) {
        Configuration configuration;
        configuration.enable[0] = true;
        configuration.pages[0].code = "DUMMY";
        configuration.pages[0].database = "/data/$VAR1";
        configuration.pages[1].code = "HTML";
        configuration.pages[1].database = "/archive";
        for (int i = 1; i <= users; ++i) {
            BatchRow row;
            row.vars[0] = "user" + std::to_string(i);
            configuration.batch.push_back(row);
        }
        const std::string path = (root_ / "batch.vld").string();
        std::ofstream out(path, std::ios::binary);
        WriteConfigurationText(out, configuration, OptionTable{}, "");
        return path;
    }
    // Each run gets a monitor of its own (/INST), since window names are
    // shared by every process of the machine and tests run side by side.
    ProgramRun Velmain(std::vector<std::string> args) {
        args.insert(args.end(), {"/INST", std::to_string(getpid())});
        return RunProgram((program_ / "velmain").string(), args, (root_ / "out.txt").string());
    }

    fs::path root_, program_;
};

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
