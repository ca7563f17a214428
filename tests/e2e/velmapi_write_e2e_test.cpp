// velmapi as a target through vlrun: the public message corpora go from the
// test system into a stand-in mailbox and come back out through velmapi's
// reader into the test system, every item; read again with /VIAVL NO every
// written item is passed over as already migrated. Fault knobs of the
// stand-in: a refused item is written by the next run, a full store stops
// the job, a job killed after a save leaves every item in the store once.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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

    // Three plain messages "<name> 1" to "<name> 3" in a source folder of
    // their own; the job sides that write them into the mailbox.
    std::string FewMessages(const std::string& name) {
        const std::string in = root_ + name + "-src/Inbox/";
        fs::create_directories(in);
        for (int n = 1; n <= 3; ++n)
            std::ofstream(in + "m" + std::to_string(n) + ".eml")
                << "From: a@example.com\r\nTo: b@example.com\r\nSubject: " << name << " " << n
                << "\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\nbody " << n << "\r\n";
        return "source.system = 39\nsource.tag = DUMMY\nsource.database = " + root_ + name +
               "-src\ntarget.system = 6\ntarget.tag = OUTLOOK\ntarget.database = EXCH01!!ann\n";
    }

    // How many messages of each subject "<name> 1" to "<name> 3" the stand-in's
    // stores hold.
    std::vector<int> SubjectsInStore(const std::string& name) {
        const ProgramRun dump =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump", {"--setup", root_ + "dump.json"}, root_ + "dump.log");
        EXPECT_EQ(dump.exitCode, 0) << dump.output;
        const std::string store = mapi_testing::ReadWhole(root_ + "dump.json");
        std::vector<int> counts;
        for (int n = 1; n <= 3; ++n) {
            const std::string subject = "\"0x0037001F\":\t\"" + name + " " + std::to_string(n) + "\"";
            int found = 0;
            for (size_t at = store.find(subject); at != std::string::npos; at = store.find(subject, at + 1)) ++found;
            counts.push_back(found);
        }
        return counts;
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
    // The first item's message cannot be created in three tries, or the
    // store refuses its save for a reason other than room: the item fails,
    // nothing of it stays, the job writes the others and the next run it.
    struct RefusedCase {
        const char* name;
        const char* knobs;
    };
    for (const RefusedCase& c : {RefusedCase{"createmsg", "createmsg=3,nosleep=1"}, RefusedCase{"savemsg", "savemsg=1"}}) {
        SCOPED_TRACE(c.name);
        setenv("VELMORA_MAPI_FAULTS", c.knobs, 1);
        const ProgramRun first = Run(c.name, FewMessages(c.name));
        unsetenv("VELMORA_MAPI_FAULTS");
        EXPECT_EQ(first.exitCode, 5) << first.output;
        EXPECT_EQ(Count(first.output, "written"), 2) << first.output;
        EXPECT_EQ(Count(first.output, "failed"), 1);
        EXPECT_EQ(SubjectsInStore(c.name), (std::vector<int>{0, 1, 1})) << "nothing of the failed item stays";
        const ProgramRun second = Run(c.name, FewMessages(c.name));
        EXPECT_EQ(second.exitCode, 0) << second.output;
        EXPECT_EQ(Count(second.output, "written"), 1) << second.output;
        EXPECT_EQ(Count(second.output, "duplicate"), 2);
        EXPECT_EQ(SubjectsInStore(c.name), (std::vector<int>{1, 1, 1}));
    }

    // A store that takes no more stops the job.
    setenv("VELMORA_MAPI_FAULTS", "storecap=1", 1);
    const ProgramRun full = Run("full", FewMessages("full"));
    unsetenv("VELMORA_MAPI_FAULTS");
    EXPECT_EQ(full.exitCode, 4) << full.output;  // stopped
    EXPECT_EQ(Count(full.output, "written"), 0);
    const std::string log = mapi_testing::ReadWhole(root_ + "full.log") + mapi_testing::ReadWhole(root_ + "full-work/vlmaster.log");
    EXPECT_NE(log.find("VL Error: Exchange database full, aborting conversion"), std::string::npos) << log;
}

// The job dies just after the store saved the second message, before
// velcore recorded its item: the re-run finds that message in the folder by
// the item's identity and writes only the third. Every item is there once.
TEST_F(VelmapiWriteE2eTest, AJobKilledAfterASaveLeavesEveryItemInTheStoreOnce) {
    setenv("VELMORA_MAPI_FAULTS", "killaftersave=2", 1);
    const ProgramRun killed = Run("crash", FewMessages("crash"));
    unsetenv("VELMORA_MAPI_FAULTS");
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 0}));
    const ProgramRun rerun = Run("crash", FewMessages("crash"));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    EXPECT_EQ(Count(rerun.output, "duplicate"), 1) << rerun.output;
    EXPECT_EQ(Count(rerun.output, "written"), 2);
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 1}));
    // A third run finds every item recorded.
    const ProgramRun again = Run("crash", FewMessages("crash"));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(Count(again.output, "duplicate"), 3) << again.output;
    EXPECT_EQ(SubjectsInStore("crash"), (std::vector<int>{1, 1, 1}));
}

}  // namespace
