// Text in every code page through velmapi by vlrun: one message a code page
// and body kind (RTF only, HTML only, plain only, HTML and plain), made by
// tests/e2e/text_code_pages.py, goes from a personal folders file into .eml
// files, from that file into a second one and on into .eml files, and from
// .eml files into a personal folders file and back out; public .msg files
// go along the first two ways. Python's email
// package reads every .eml file written, and each subject and body must
// show the text it was written with: an HTML part labelled with the charset
// its bytes are in, a plain body equal to its source, line ends and all.
#include "mapi_machine.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kCases = std::string(VELMORA_SOURCE_DIR) + "/tests/e2e/text_code_pages.py";
const std::string kMsgDir = std::string(VELMORA_SOURCE_DIR) + "/tests/data/msg/";
// Public .msg files (ANSI and Unicode ones) whose bodies their JSON gives.
const char* const kPublicMsgFiles[] = {"nonUnicodeMail", "test1", "sent"};

class VelmapiTextE2eTest : public mapi_testing::SeededSuite {
protected:
    static std::string Dir() { return machine_->Dir(); }

    // A vlrun job between the sides given; its exit code is checked.
    static void Run(const std::string& name, const std::string& sides) {
        fs::create_directories(Dir() + name + "-work");
        std::ofstream(Dir() + name + ".txt") << sides << "workdir = " << Dir() << name << "-work/\n";
        const ProgramRun run =
            RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/vlrun", {Dir() + name + ".txt"}, Dir() + name + ".log");
        EXPECT_EQ(run.exitCode, 0) << name << ":\n" << run.output;
    }
    static std::string FromStore(const std::string& file) {
        return "source.system = 6\nsource.tag = OUTLOOK\nsource.database = " + Dir() + file + "\n";
    }
    static std::string ToStore(const std::string& file) {
        return "target.system = 6\ntarget.tag = OUTLOOK\ntarget.database = " + Dir() + file + "\n";
    }
    static std::string ToEml(const std::string& dir) {
        return "target.system = 39\ntarget.tag = DUMMY\ntarget.database = " + Dir() + dir + "/\n";
    }
    // The faults text_code_pages.py finds in the .eml files under dir, for
    // the body kinds given (all when empty).
    static std::string Faults(const std::string& dir, const std::string& kinds = "") {
        std::vector<std::string> args = {"python3", kCases, "check", Dir() + dir, Dir() + "cases.json"};
        if (!kinds.empty()) args.push_back(kinds);
        const ProgramRun check = RunProgram("/usr/bin/env", args, Dir() + dir + "-check.out");
        return check.exitCode == 0 ? "" : check.output.empty() ? "check failed" : check.output;
    }
    static void SetUpTestSuite() {
        SeededSuite::SetUpTestSuite();
        std::vector<std::string> args = {"python3", kCases, "seed", Dir()};
        for (const char* name : kPublicMsgFiles) args.push_back(kMsgDir + name + ".msg");
        const ProgramRun seed = RunProgram("/usr/bin/env", args, Dir() + "cases.out");
        ASSERT_EQ(seed.exitCode, 0) << seed.output;
        const ProgramRun store = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapiseed",
                                            {Dir() + "store.json", Dir() + "cases.pst"}, Dir() + "seed.out");
        ASSERT_EQ(store.exitCode, 0) << store.output;
    }
};

TEST_F(VelmapiTextE2eTest, AStoreIntoEmlFiles) {
    Run("pst-eml", FromStore("cases.pst") + ToEml("pst-eml"));
    const std::string faults = Faults("pst-eml");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(VelmapiTextE2eTest, AStoreIntoAStoreAndOnIntoEmlFiles) {
    Run("pst-pst", FromStore("cases.pst") + ToStore("copy.pst"));
    // The attachment holding a message is named after it in Unicode.
    const ProgramRun dump = RunProgram(std::string(VELMORA_PROGRAM_DIR) + "/mapidump",
                                       {Dir() + "copy.pst", Dir() + "copy.json"}, Dir() + "dump.out");
    ASSERT_EQ(dump.exitCode, 0) << dump.output;
    const std::string copy = mapi_testing::ReadWhole(Dir() + "copy.json");
    for (const char* tag : {"0x3704001F", "0x3707001F"})
        EXPECT_NE(copy.find(std::string("\"") + tag + "\":\t\"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\""),
                  std::string::npos)
            << tag;

    Run("copy-eml", FromStore("copy.pst") + ToEml("copy-eml"));
    const std::string faults = Faults("copy-eml");
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST_F(VelmapiTextE2eTest, EmlFilesIntoAStoreAndBackOut) {
    Run("eml-pst", "source.system = 39\nsource.tag = DUMMY\nsource.database = " + Dir() + "eml\n" +
                       ToStore("eml.pst"));
    Run("eml-back", FromStore("eml.pst") + ToEml("eml-back"));
    const std::string faults = Faults("eml-back", "html,plain,both");
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
