// velmapi's calendar reader through vlrun: the calendar of a public PST
// migrates into the HTML archive.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(VelmapiCalendarE2eTest, TheCalendarOfDistListPstMigratesIntoTheHtmlArchive) {
    const std::string pst = std::string(VELMORA_SOURCE_DIR) + "/tests/data/pst/dist-list.pst";
    if (!std::filesystem::exists(pst)) FAIL() << "no " << pst;
    mapi_testing::Machine machine;
    const std::string out = machine.Dir() + "out/", work = machine.Dir() + "work/";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(work);
    const std::string job = machine.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << pst << "\ndatatype = 2\n"
                       << "target.system = 12\ntarget.tag = HTML\ntarget.database = " << out << "\n";
    setenv("TZ", "America/Los_Angeles", 1);
    const ProgramRun run =
        RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, machine.Dir() + "vlrun.out");
    unsetenv("TZ");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Personal Folders^Calendar: 1 items; converted 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("written 1, failed 0"), std::string::npos) << run.output;
    const std::string page = mapi_testing::ReadWhole(out + "Personal Folders.Calendar0.htm");
    EXPECT_NE(page.find("This is a complete test"), std::string::npos) << page;
}

}  // namespace
