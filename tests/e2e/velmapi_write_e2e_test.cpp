// velmapi as a target through vlrun: the public message corpora go from the
// test system into a stand-in mailbox and come back out through velmapi's
// reader into the test system, every item; read again with /VIAVL NO every
// written item is passed over as already migrated. Fault knobs of the
// stand-in: a refused item is written by the next run, a full store stops
// the job.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kShared = std::string(VELMORA_SOURCE_DIR) + "/../shared/";

class VelmapiWriteE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = machine_.Dir();
        fs::create_directories(root_ + "in/Inbox");
        for (const char* corpus : {"python-email", "mime-tools"}) {
            const fs::path dir = kShared + "testdata/" + corpus;
            if (!fs::exists(dir)) continue;
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename();
                const std::string ext = e.path().extension();
                if ((ext == ".txt" || ext == ".msg") && name != "SOURCE.txt" && name != "LICENSE-PSF.txt")
                    fs::copy_file(e.path(), root_ + "in/Inbox/" + corpus + "-" + e.path().stem().string() + ".eml");
            }
        }
    }

    ProgramRun Run(const std::string& name, const std::string& sides) {
        const std::string job = root_ + name + ".txt";
        std::ofstream(job) << sides << "workdir = " << root_ << name << "-work/\nduplicates = " << root_ << name
                           << ".db\n";
        return RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {job}, root_ + name + ".log");
    }

    mapi_testing::Machine machine_;
    std::string root_;
};

// The count after a label in a vlrun folder line ("written 47"), or -1.
int Count(const std::string& output, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(output, m, std::regex(label + " (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

TEST_F(VelmapiWriteE2eTest, TheCorporaGoIntoAMailboxAndComeBackOut) {
    if (fs::is_empty(root_ + "in/Inbox")) GTEST_SKIP() << "../shared/testdata is absent";
    const ProgramRun in = Run("in", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                                        "in\ntarget.system = 6\ntarget.tag = OUTLOOK\n"
                                        "target.database = EXCH01!!ann\n");
    ASSERT_EQ(in.exitCode, 0) << in.output << mapi_testing::ReadWhole(root_ + "in.log");
    const int written = Count(in.output, "written");
    EXPECT_GT(written, 40);
    EXPECT_EQ(Count(in.output, "converted"), written);
    EXPECT_EQ(Count(in.output, "failed"), 0);

    const std::string mailbox = "source.system = 6\nsource.tag = OUTLOOK\nsource.database = EXCH01!!ann\n"
                                "convert = Mailbox - Ann Example^Inbox\n";
    const ProgramRun out = Run("out", mailbox + "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " +
                                          root_ + "out\n");
    ASSERT_EQ(out.exitCode, 0) << out.output;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(root_ + "out/Mailbox - Ann Example/Inbox"))
        files += e.path().extension() == ".eml";
    EXPECT_EQ(Count(out.output, "converted"), written) << out.output;
    EXPECT_EQ(files, static_cast<size_t>(Count(out.output, "written")));

    // Read again with /VIAVL NO: every written item is passed over as marked.
    const ProgramRun again = Run("again", mailbox + "switches = /VIAVL^NO^\ntarget.system = 39\n"
                                                    "target.tag = DUMMY\ntarget.database = " + root_ + "again\n");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(again.output, "marker filtered"), written) << again.output;
}

TEST_F(VelmapiWriteE2eTest, ARefusedItemIsWrittenByTheNextRunAndAFullStoreStopsTheJob) {
    const std::string in = root_ + "few/Inbox/";
    fs::create_directories(in);
    for (int n = 1; n <= 3; ++n)
        std::ofstream(in + "m" + std::to_string(n) + ".eml")
            << "From: a@example.com\r\nTo: b@example.com\r\nSubject: few " << n
            << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nbody " << n << "\r\n";
    const std::string sides = "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ +
                              "few\ntarget.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    // The first item's message cannot be created in three tries.
    setenv("VELMORA_MAPI_FAULTS", "createmsg=3,nosleep=1", 1);
    const ProgramRun first = Run("few", sides);
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(first.exitCode, 5) << first.output;
    EXPECT_EQ(Count(first.output, "written"), 2) << first.output;
    EXPECT_EQ(Count(first.output, "failed"), 1);
    const ProgramRun second = Run("few", sides);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Count(second.output, "written"), 1) << second.output;
    EXPECT_EQ(Count(second.output, "duplicate"), 2);

    // A store that takes no more stops the job.
    setenv("VELMORA_MAPI_FAULTS", "storecap=1", 1);
    const ProgramRun full = Run("full", sides);
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(full.exitCode, 4) << full.output;  // stopped
    EXPECT_EQ(Count(full.output, "written"), 0);
    const std::string log = mapi_testing::ReadWhole(root_ + "full.log") + mapi_testing::ReadWhole(root_ + "full-work/vlmaster.log");
    EXPECT_NE(log.find("VL Error: Exchange database full, aborting conversion"), std::string::npos) << log;
}

}  // namespace
