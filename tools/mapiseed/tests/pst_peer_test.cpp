// pff-tools, an independent reader of personal folders files, checks what
// mapidump reads from the public PST corpus through the stand-in: pffexport
// -d writes every value of every item, compare_pffexport.py finds each in
// the dump; pffinfo shows the password checksum of the file we refuse.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace mapitools::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPffExport[] = "/usr/bin/pffexport";
constexpr char kPffInfo[] = "/usr/bin/pffinfo";

fs::path PstCorpus() { return fs::path(VELMORA_SOURCE_DIR) / "tests" / "data" / "pst"; }

class PstPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(PstCorpus())) FAIL() << "tests/data/pst is absent";
        if (!fs::exists(kPffExport) || !fs::exists(kPffInfo)) FAIL() << "pff-tools is not installed";
        std::string pattern = (fs::temp_directory_path() / "pstpeer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // A program's standard output, through a file.
    int Capture(std::vector<std::string> args, std::string* out) {
        std::string script = "import subprocess,sys; sys.exit(subprocess.call(sys.argv[2:], stdout=open(sys.argv[1], 'w')))";
        std::vector<std::string> all = {kPython, "-c", script, dir_ + "stdout.txt"};
        all.insert(all.end(), args.begin(), args.end());
        int rc = RunProgram(all);
        std::ifstream in(dir_ + "stdout.txt");
        std::stringstream text;
        text << in.rdbuf();
        *out = text.str();
        return rc;
    }

    std::string dir_;
};

TEST_F(PstPeerTest, PffexportAgreesWithTheDumpOfEveryItem) {
    std::string pst = (PstCorpus() / "dist-list.pst").string();
    std::string log;
    ASSERT_EQ(Capture({kPffExport, "-q", "-d", "-t", dir_ + "peer", pst}, &log), 0) << log;
    ASSERT_EQ(RunProgram({Program("mapidump"), pst, dir_ + "dump.json"}), 0);
    std::string differences;
    EXPECT_EQ(Capture({kPython, VELMORA_SOURCE_DIR "/tools/mapiseed/tests/compare_pffexport.py", dir_ + "dump.json",
                       dir_ + "peer.export"},
                      &differences),
              0)
        << differences;
}

TEST_F(PstPeerTest, AFileWithAPasswordIsRefusedWithoutIt) {
    std::string pst = (PstCorpus() / "passworded.pst").string();
    std::string info;
    ASSERT_EQ(Capture({kPffInfo, pst}, &info), 0);
    EXPECT_NE(info.find("Password checksum:\t0x"), std::string::npos) << info;
    std::string refusal;
    EXPECT_NE(Capture({Program("mapidump"), pst, dir_ + "dump.json"}, &refusal), 0);
    EXPECT_FALSE(fs::exists(dir_ + "dump.json") && fs::file_size(dir_ + "dump.json") > 0);
}

}  // namespace
}  // namespace mapitools::testing
