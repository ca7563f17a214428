// velmapi through velcore as the console reaches it: the logon test and the
// folder list of a seeded mailbox and of a PST, a target logon's store
// names, and vlrun --folders.
#include "mapi_machine.h"
#include "module.h"
#include "run_program.h"
#include "velcore.h"
#include "velcore_console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSystemMapi = 6;

using mapi_testing::Collect;
using mapi_testing::Listed;

class VelmapiE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = machine_.Dir() + "work/";
        std::filesystem::create_directories(work_);
        com_Initialize(work_.c_str(), work_.c_str(), "/VLGUI^", VELMORA_PROGRAM_DIR "/");
        Listed().clear();
    }
    void TearDown() override { com_Terminate(); }

    // The console's logon test: Param 0, then Param 1 with "LogonTest".
    int LogonTest(int reader, const std::string& database, const std::string& password = "") {
        std::snprintf(database_, sizeof database_, "%s", database.c_str());
        if (com_Logon(reader, "", password.c_str(), database_, "", "", "", "", "", "", "", info_, 0,
                      0, 0, "OUTLOOK", nullptr) != LOGON_NOT_DONE)
            return -1;
        return com_Logon(reader, "", password.c_str(), database_, "", "LogonTest", "", "", "", "", "",
                         info_, 0, 1, 0, "OUTLOOK", nullptr);
    }
    std::string MasterLog() { return mapi_testing::ReadWhole(work_ + "vlmaster.log"); }

    mapi_testing::Machine machine_;
    std::string work_;
    char database_[LOGON_DATABASE_CAP] = "";
    char info_[LOGON_INFO_CAP] = "";
};

TEST_F(VelmapiE2eTest, AMailboxLogonTestListsItsFolders) {
    ASSERT_EQ(com_LoadLibraries(kSystemMapi, -1), 0);
    ASSERT_EQ(LogonTest(1, "EXCH01!!ann", "e2e-secret"), LOGON_OK);
    ASSERT_EQ(com_GetFolderNames(database_, Collect), 0);
    EXPECT_EQ(Listed(), mapi_testing::kMailboxFolders);
    EXPECT_EQ(machine_.ProfileCount(), mapi_testing::kSeededProfiles) << "no temporary profile is left";
    const std::string log = MasterLog();
    EXPECT_NE(log.find("Starting MAPI Logon (3), Profile=VLTmpFromann, password=*****"),
              std::string::npos);
    EXPECT_EQ(log.find("e2e-secret"), std::string::npos);
}

TEST_F(VelmapiE2eTest, APstLogonTestListsItsFolders) {
    ASSERT_EQ(com_LoadLibraries(kSystemMapi, -1), 0);
    ASSERT_EQ(LogonTest(1, machine_.Dir() + "saved.pst"), LOGON_OK);
    com_GetFolderNames(database_, Collect);
    const std::vector<std::string> expected = {"Personal Folders^Personal Folders {VL:0:FCLASS:0}",
                                               "Personal Folders^Saved {VL:1:FCLASS:0}"};
    EXPECT_EQ(Listed(), expected);
}

TEST_F(VelmapiE2eTest, ATargetLogonNamesItsStores) {
    ASSERT_EQ(com_LoadLibraries(-1, kSystemMapi), 0);
    ASSERT_EQ(LogonTest(0, machine_.Dir() + "target.pst"), LOGON_OK);
    EXPECT_STREQ(info_, "Message Store:;Personal Folders;");
    EXPECT_TRUE(std::filesystem::exists(machine_.Dir() + "target.pst"));
}

TEST_F(VelmapiE2eTest, VlrunListsTheSourceFolders) {
    const std::string job = machine_.Dir() + "job.txt";
    std::ofstream(job) << "workdir = " << work_ << "\nsource.system = 6\nsource.tag = OUTLOOK\n"
                       << "source.database = " << machine_.Dir() << "saved.pst\n"
                       << "target.system = 6\n";
    const ProgramRun run = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun",
                                      {"--folders", job}, machine_.Dir() + "vlrun.out");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output,
              "Personal Folders^Personal Folders {VL:0:FCLASS:0}\n"
              "Personal Folders^Saved {VL:1:FCLASS:0}\n");
}

}  // namespace
